#pragma once

#include "core/ble/firmware_model.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace quorvel {

// Where the update checker gets a model's firmware list from.
class FirmwareListSource {
public:
    virtual ~FirmwareListSource() = default;
    // The model's list, or nothing when none is known.
    virtual QCoro::Task<std::optional<QList<FirmwareModel>>> getFirmwareForModel(QString model,
                                                                                 bool forceRefresh) = 0;
};

} // namespace quorvel
