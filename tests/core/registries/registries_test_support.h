#pragma once

#include "core/ble/ble_device.h"
#include "core/database/app_database.h"
#include "core/registries/device_directory.h"
#include "core/registries/home_scene_hooks.h"
#include "core/registries/scene_device_operations.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel::test {

// Runs a task to completion in a local event loop, rethrowing its exception
// here (QCoro's waitFor never returns when the awaited task throws).
template <typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> result;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
    }());
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    }());
    if (error)
        std::rethrow_exception(error);
}

// A database file in the test's own data folder; "reopened" builds a new
// connection to the same file, as a restart does.
class TestDatabase {
public:
    explicit TestDatabase(const TempAppDirs& dirs);
    AppDatabase& db() { return *m_database; }
    void reopen();
    // Runs fixed SQL on a separate connection (fixtures, injected failures).
    void exec(const char* sql);
    QString path() const { return m_files.databasePath; }

private:
    AppDatabaseFiles m_files;
    std::unique_ptr<AppDatabase> m_database;
};

// The registered lights, in order.
class FakeDeviceDirectory : public DeviceDirectory {
public:
    QList<BleDevice*> devices() const override { return list; }
    QList<BleDevice*> list;
};

// Records what the scene service asks of the lights and binds as the light
// link does: the light points at the view model, which then binds the light.
class FakeSceneOperations : public SceneDeviceOperations {
public:
    void bindScene(BleDevice& device, SceneViewModel* viewModel) override;
    QCoro::Task<> startPlay(BleDevice& device) override;
    QCoro::Task<> stopPlay(BleDevice& device) override;
    QStringList calls;
};

class FakeHome : public HomeSceneControl {
public:
    std::optional<int> currentSceneId() const override { return current; }
    void clearCurrentScene() override { current.reset(); ++clears; }
    std::optional<int> current;
    int clears = 0;
};

class FakeThumbnailCache : public SceneThumbnailDisplayCache {
public:
    void clearThumbnailCache(int sceneId) override { cleared.append(sceneId); }
    QList<int> cleared;
};

// A light that can be controlled (connection ready) and is switched on.
std::unique_ptr<BleDevice> makeLight(const QString& id, bool controllable = true, bool on = true);
void setControllable(BleDevice& device, bool controllable);

} // namespace quorvel::test
