#pragma once

#include "core/ble_adapter/simulated_dfu_target.h"
#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/command_type.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvel {

// What a simulated light is: its advertisement, its identity replies and the
// features it answers for.
struct SimulatedLightProfile {
    QString id;
    QString name;
    int productKind = 1; // the advertised product byte
    int rssi = -55;
    int colorPoints = 5;
    int deviceType = 1;
    int softwareVersion = 90;
    int hardwareVersion = 1;
    QString modelNumber = QStringLiteral("SIM1"); // four characters
    int firmwareType = 1;                         // wire value: 0 zigbee, 1 matter, 2 boot
    int bootVersion = 3;
    int protocolVersion = 2;
    bool twoByteBrightness = true;
    bool extendedTemperatureRange = false; // 1000..20000 K instead of 2000..6500 K
    int rhythmSegmentCount = 3;
    std::optional<int> stripLength = 60; // strips answer the length query, bulbs do not
    bool deviceMicrophone = true;          // older firmware leaves the microphone query unanswered
    double ratedPowerW = 10.0;
    QString zigbeeSn;
    QString matterPairingCode;
    QString matterQrCode;
    int mtu = -1; // the ATT MTU the link reports; -1 unknown, as on BlueZ's D-Bus path

    // The n-th light (from 1) of a simulated set: strips and bulbs in turn,
    // with stable ids so that paired lights are found again on the next start.
    static SimulatedLightProfile forIndex(int index);
};

// A light as the application meets it over the air: it advertises, accepts
// the pairing byte, answers the authentication exchange with the configured
// constants, keeps a state that the commands change, and answers with the
// frames a real light sends. It can be told to drop its link, stay silent,
// reject authentication or answer late.
class SimulatedLight : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimerSlots = 9;
    static constexpr int kEnergyDays = 30;

    // One segment of a live rhythm frame as it arrived: brightness, level
    // and the xy colour in wire form.
    struct RhythmSegment {
        int brightness = 0;
        int level = 0;
        std::array<std::uint8_t, 4> color{};
        bool operator==(const RhythmSegment&) const = default;
    };

    struct State {
        bool power = true;
        double brightness = 0.8;                              // 0..1
        std::array<std::array<std::uint8_t, 4>, 5> colors{}; // wire xy form
        int kelvin = 4000;
        int mode = 2; // 1 temperature, 2 colour, 3 effect
        bool scenePlaying = false;
        int sceneId = -1;
        int sceneSpeed = 6;
        bool scenePlay = true;
        std::array<std::uint8_t, 8> effect{1, 200, 6, 1, 0x60, 0x00, 0x60, 0x00};
        std::vector<std::uint8_t> powerReaction{0};
        int turnOnFade = 2;
        int turnOffFade = 2;
        int switchType = 0;
        int firmwareType = 1;
        std::uint32_t currentPowerRaw = 0; // watts × 10000
        std::uint32_t todayEnergyRaw = 0;  // kWh × 10000
        std::uint32_t totalEnergyRaw = 0;
        std::array<std::uint32_t, kEnergyDays> dailyEnergyRaw{};
        std::array<std::optional<std::array<std::uint8_t, 10>>, kTimerSlots> timerSlots{};
        int micMode = 0;
        std::optional<int> stripLength;
        std::optional<std::uint32_t> syncedTimestamp;
        // Every segment of the last live rhythm frame, segment 0 first.
        std::vector<RhythmSegment> rhythmSegments;
        int rhythmFrameCount = 0;
    };

    explicit SimulatedLight(SimulatedLightProfile profile, QObject* parent = nullptr);

    const SimulatedLightProfile& profile() const { return m_profile; }
    const QString& id() const { return m_profile.id; }
    const State& state() const { return m_state; }
    State& mutableState() { return m_state; }

    // ---- behaviour ----
    // Closes the link from the light's side, as when it loses power.
    void dropConnection();
    // A silent light takes every write and sends nothing back.
    void setSilent(bool silent) { m_silent = silent; }
    // Answers the challenge with a wrong value.
    void setRejectAuthentication(bool reject) { m_rejectAuthentication = reject; }
    // Every notification leaves this long after what caused it.
    void setReplyDelay(std::chrono::milliseconds delay) { m_replyDelay = delay; }
    // Every write to the light completes this long after it was sent (on the
    // process clock), as over a slow link; the light applies it then.
    void setWriteLatency(std::chrono::milliseconds latency) { m_writeLatency = latency; }
    std::chrono::milliseconds writeLatency() const { return m_writeLatency; }
    // An unreachable light neither advertises nor accepts connections.
    void setReachable(bool reachable);
    bool isReachable() const { return m_reachable; }

    bool isLinked() const { return m_linked; }
    bool isPaired() const { return m_paired; }
    bool isAuthenticated() const { return m_authenticated; }

    // The advertisement's service data: key "0000DDCC-..." and the product byte.
    static const QString& serviceDataKey();

    // The firmware-update side: buttonless entry, then the boot loader.
    SimulatedDfuTarget& dfu() { return *m_dfu; }
    const SimulatedDfuTarget& dfu() const { return *m_dfu; }
    void setMtu(int mtu) { m_profile.mtu = mtu; }
    // A firmware update that brings (or takes away) the light's own microphone.
    void setDeviceMicrophone(bool present) { m_profile.deviceMicrophone = present; }

    // ---- the central's side ----
    void linkOpened();
    void linkClosed();
    void receiveWrite(const QByteArray& value);

Q_SIGNALS:
    // A notification on the notify characteristic.
    void notified(const QByteArray& value);
    // The light wants its link closed (dropConnection, reset, firmware switch).
    void dropRequested(const QString& reason);
    // Every frame the light took in, after it was applied.
    void frameReceived(quorvel::CommandType type, const QByteArray& payload);
    void reachableChanged(bool reachable);

private:
    void handleFrame(const BlePacket& packet);
    void handleAuth(const std::vector<int>& payload);
    void reply(CommandType type, std::vector<std::uint8_t> payload);
    std::vector<std::uint8_t> brightnessPayload() const;
    std::vector<std::uint8_t> colorPayload() const;
    std::vector<std::uint8_t> emptyTimerSlot(int index) const;
    void setColors(const std::vector<int>& payload, std::size_t count);
    void updatePowerDraw();
    void resetToFactoryState();
    void restart(const QString& reason);
    int minKelvin() const { return m_profile.extendedTemperatureRange ? 1000 : 2000; }
    int maxKelvin() const { return m_profile.extendedTemperatureRange ? 20000 : 6500; }
    bool guardMatches(const std::optional<std::array<std::uint8_t, 4>>& guard, const std::vector<int>& payload) const;

    void installImage(bool boot, int version);

    SimulatedLightProfile m_profile;
    State m_state;
    SimulatedDfuTarget* m_dfu;
    int m_applicationFirmwareType = 1;
    bool m_linked = false;
    bool m_paired = false;
    bool m_authenticated = false;
    std::optional<std::uint32_t> m_pendingLightSeed;
    quint64 m_session = 0;
    bool m_silent = false;
    bool m_rejectAuthentication = false;
    bool m_reachable = true;
    std::chrono::milliseconds m_replyDelay{0};
    std::chrono::milliseconds m_writeLatency{0};
};

} // namespace quorvel
