#pragma once

#include "core/platform/harmony_widget_form.h"

#include <QCoroTask>

namespace quorvel {

// Home-screen widgets exist on other platforms only; on the desktop every
// operation completes at once and changes nothing.
class WidgetService {
public:
    static WidgetService& instance();

    QCoro::Task<> init();
    QCoro::Task<bool> checkWidgetSupport();
    QCoro::Task<> saveOhosWidgetForm(const HarmonyWidgetForm& form);

private:
    WidgetService() = default;
};

} // namespace quorvel
