/*
 * Implements the helpers shared by the registry tests. They provide a database file that can be
 * reopened as a restart would, and a scene-operations fake that records each call as text and does
 * the binding itself. They also set up lights through the global connection store.
 */
#include "registries_test_support.h"

#include "core/device_connection/device_connection_store.h"
#include "core/registries/scene_view_model.h"

namespace quorvel::test {

TestDatabase::TestDatabase(const TempAppDirs& dirs)
{
    m_files.databasePath = dirs.appDataDir() + QStringLiteral("/quorvel_app.db");
    // Opens at once, so db() is usable right after construction.
    reopen();
}

void TestDatabase::reopen()
{
    // The old database object is destroyed before the new one opens the same file.
    m_database.reset();
    m_database = std::make_unique<AppDatabase>(m_files);
    m_database->open();
}

void TestDatabase::exec(const char* sql)
{
    // Uses its own connection, so triggers and edits reach the file without going through the
    // database under test.
    SqliteConnection::open(m_files.databasePath, false)->exec(sql);
}

void FakeSceneOperations::bindScene(BleDevice& device, SceneViewModel* viewModel)
{
    // A null view model is recorded as "-".
    calls.append(QStringLiteral("bind %1 %2").arg(device.id(), viewModel ? viewModel->scene().name() : QStringLiteral("-")));
    // The device is unbound from its previous view model first, so that model does not keep a
    // light that now points elsewhere.
    if (SceneViewModel* previous = device.sceneViewModel())
        previous->unbindDevice(&device);
    device.setSceneViewModel(viewModel);
    if (viewModel)
        viewModel->bindDevice(&device);
}

QCoro::Task<> FakeSceneOperations::startPlay(BleDevice& device)
{
    calls.append(QStringLiteral("start ") + device.id());
    // Returns without suspending, so an awaiting caller resumes at once.
    co_return;
}

QCoro::Task<> FakeSceneOperations::stopPlay(BleDevice& device)
{
    calls.append(QStringLiteral("stop ") + device.id());
    co_return;
}

void setControllable(BleDevice& device, bool controllable)
{
    DeviceConnectionModel model = DeviceConnectionStore::createInitialModel(device.id());
    model.phase = controllable ? DeviceConnectionPhase::ready : DeviceConnectionPhase::offline;
    // The ready phase counts as controllable and offline as not.
    DeviceConnectionStore::instance().updateModel(&device, model);
}

std::unique_ptr<BleDevice> makeLight(const QString& id, bool controllable, bool on)
{
    auto device = std::make_unique<BleDevice>(3, id, QStringLiteral("Light ") + id);
    setControllable(*device, controllable);
    device->setPowerOnOff(on);
    return device;
}

} // namespace quorvel::test
