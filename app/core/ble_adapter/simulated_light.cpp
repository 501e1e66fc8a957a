/*
 * Simulates one light's side of the command protocol. Writes from the central are parsed as frames
 * and applied to an in-memory State, and replies go back through the notified signal only while
 * the same link session is open. Until the authentication exchange succeeds, only auth frames are
 * handled. A SimulatedDfuTarget child handles the firmware-update side, and its restart and
 * install signals become link drops and version changes here. linkOpened and linkClosed bump a
 * session counter that cancels replies and restarts still queued from an earlier link.
 */
#include "core/ble_adapter/simulated_light.h"

#include "core/ble_adapter/light_auth_transform.h"
#include "core/ble_protocol/protocol_settings.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

void log(const SimulatedLight& light, const QString& line)
{
    AppLog::print(QStringLiteral("[SimulatedLight] %1: %2").arg(light.id(), line));
}

// Reads four payload entries as a big-endian word, masking each entry to its low byte; the caller
// must make sure at + 3 is in range.
std::uint32_t be32(const std::vector<int>& p, std::size_t at)
{
    return (std::uint32_t(p[at] & 0xFF) << 24) | (std::uint32_t(p[at + 1] & 0xFF) << 16)
        | (std::uint32_t(p[at + 2] & 0xFF) << 8) | std::uint32_t(p[at + 3] & 0xFF);
}

int be16(const std::vector<int>& p, std::size_t at)
{
    return ((p[at] & 0xFF) << 8) | (p[at + 1] & 0xFF);
}

void appendBe16(std::vector<std::uint8_t>& out, int value)
{
    out.push_back(std::uint8_t((value >> 8) & 0xFF));
    out.push_back(std::uint8_t(value & 0xFF));
}

void appendBe32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t((value >> shift) & 0xFF));
}

std::vector<std::uint8_t> ascii(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    return std::vector<std::uint8_t>(latin.begin(), latin.end());
}

// Clamps each coordinate to 0..1, scales it to a 16-bit word and emits x then y big-endian; e.g.
// 0.3127 × 65535 rounds to 20493.
std::array<std::uint8_t, 4> xy(double x, double y)
{
    const auto word = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); };
    const int wx = word(x);
    const int wy = word(y);
    return {std::uint8_t(wx >> 8), std::uint8_t(wx & 0xFF), std::uint8_t(wy >> 8), std::uint8_t(wy & 0xFF)};
}

// A warm-to-cool palette the lights start with.
const std::array<std::array<std::uint8_t, 4>, 5> kStartColors{
    xy(0.5268, 0.4133), xy(0.4476, 0.4074), xy(0.3804, 0.3767), xy(0.3127, 0.3290), xy(0.2642, 0.2703)};

} // namespace

// Builds a fixed profile from the index. The last two id bytes are the index in hex, the kind
// cycles 1, 2, 3, and kind 2 is a bulb with one colour point, one-byte brightness and no strip.
// E.g. index 4 gives an id ending 00:04, kind 1, rssi -66 and software version 94.
SimulatedLightProfile SimulatedLightProfile::forIndex(int index)
{
    SimulatedLightProfile profile;
    profile.id = QStringLiteral("02:51:5F:00:%1:%2")
                     .arg((index >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                     .arg(index & 0xFF, 2, 16, QLatin1Char('0'))
                     .toUpper();
    profile.name = QStringLiteral("Simulated light %1").arg(index);
    profile.productKind = 1 + (index - 1) % 3;
    const bool bulb = profile.productKind == 2;
    // The rssi steps down every light over a cycle of six, from -48 to -78; index 0 gives kind 0
    // and rssi -42, because the C++ remainder of -1 is -1.
    profile.rssi = -48 - 6 * ((index - 1) % 6);
    profile.colorPoints = bulb ? 1 : 5;
    profile.softwareVersion = 90 + index % 10;
    profile.modelNumber = QStringLiteral("SIM%1").arg(profile.productKind);
    profile.twoByteBrightness = !bulb;
    profile.extendedTemperatureRange = profile.productKind == 3;
    profile.rhythmSegmentCount = bulb ? 1 : 3;
    profile.stripLength = bulb ? std::nullopt : std::optional<int>(60);
    profile.ratedPowerW = bulb ? 9.0 : 24.0;
    profile.zigbeeSn = QStringLiteral("ZB%1").arg(index & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
    profile.matterPairingCode = QString::number(34970112000LL + index);
    profile.matterQrCode = QStringLiteral("MT:Y.K9042C00KA0648G%1").arg(index % 100, 2, 10, QLatin1Char('0'));
    return profile;
}

const QString& SimulatedLight::serviceDataKey()
{
    static const QString key = QStringLiteral("0000DDCC-0000-1000-8000-00805F9B34FB");
    return key;
}

// The factory state is built from the profile before the application firmware type is recorded. A
// restart from the update side drops the link only when one is open.
SimulatedLight::SimulatedLight(SimulatedLightProfile profile, QObject* parent)
    : QObject(parent), m_profile(std::move(profile)), m_dfu(new SimulatedDfuTarget(this))
{
    resetToFactoryState();
    m_applicationFirmwareType = m_profile.firmwareType;
    connect(m_dfu, &SimulatedDfuTarget::restartRequested, this, [this](const QString& reason) {
        if (m_linked)
            Q_EMIT dropRequested(reason);
    });
    connect(m_dfu, &SimulatedDfuTarget::imageInstalled, this, &SimulatedLight::installImage);
}

// Stores the version from the executed init packet as the boot or the application version, which
// getBootVer and deviceVersion then report.
void SimulatedLight::installImage(bool boot, int version)
{
    log(*this, QStringLiteral("restarting on the new %1 image %2").arg(boot ? QStringLiteral("boot") : QStringLiteral("application")).arg(version));
    if (boot)
        m_profile.bootVersion = version;
    else
        m_profile.softwareVersion = version;
    // The set-firmware-type command only named the image being replaced.
    m_state.firmwareType = m_applicationFirmwareType;
}

// Rebuilds the whole State, so settings, scenes, timers and energy counters all return to their
// start values; the link flags and the firmware-update state are left as they are.
void SimulatedLight::resetToFactoryState()
{
    State state;
    state.colors = kStartColors;
    state.firmwareType = m_profile.firmwareType;
    state.stripLength = m_profile.stripLength;
    // A plausible month of use, the same on every start.
    std::uint32_t total = 0;
    for (int day = 0; day < kEnergyDays; ++day) {
        // Each day's raw energy is the rated power times a factor cycling through 2 to 6, times
        // 10; e.g. day 0 of a 24 W strip uses factor 2 + 3 = 5, giving 1200.
        const std::uint32_t raw = std::uint32_t(std::lround(m_profile.ratedPowerW * (2.0 + (day * 7 + 3) % 5) * 10.0));
        state.dailyEnergyRaw[std::size_t(day)] = raw;
        total += raw;
    }
    state.todayEnergyRaw = state.dailyEnergyRaw[0];
    state.totalEnergyRaw = total + 1'250'000;
    m_state = state;
    updatePowerDraw();
}

void SimulatedLight::updatePowerDraw()
{
    // Standby draw when off; otherwise it follows the brightness.
    const double watts = m_state.power ? 0.5 + (m_profile.ratedPowerW - 0.5) * m_state.brightness : 0.3;
    // Raw power is watts × 10000; e.g. a 24 W light at half brightness draws 0.5 + 23.5 × 0.5 =
    // 12.25 W (raw 122500), and an off light draws raw 3000.
    m_state.currentPowerRaw = std::uint32_t(std::lround(watts * 10000.0));
}

void SimulatedLight::dropConnection()
{
    if (m_linked)
        Q_EMIT dropRequested(QStringLiteral("The light closed the connection"));
}

void SimulatedLight::setReachable(bool reachable)
{
    // Returns early when nothing changes, so a repeated call neither power-cycles the boot loader
    // nor emits.
    if (m_reachable == reachable)
        return;
    m_reachable = reachable;
    // Back after being away: it was powered off, so the boot loader gave up.
    if (reachable)
        m_dfu->powerCycle();
    Q_EMIT reachableChanged(reachable);
    if (!reachable && m_linked)
        Q_EMIT dropRequested(QStringLiteral("The light is out of range"));
}

// A new session number stops replies and restarts queued for the previous link from being sent,
// and pairing and authentication must be redone on every link.
void SimulatedLight::linkOpened()
{
    m_linked = true;
    m_paired = false;
    m_authenticated = false;
    m_pendingLightSeed.reset();
    ++m_session;
}

void SimulatedLight::linkClosed()
{
    m_linked = false;
    m_paired = false;
    m_authenticated = false;
    m_pendingLightSeed.reset();
    ++m_session;
}

// Writes while unlinked are ignored. A parsed frame is handled first and then reported through
// frameReceived, even when the light ignored it, for example before authentication.
void SimulatedLight::receiveWrite(const QByteArray& value)
{
    if (!m_linked)
        return;
    // The pairing request is one raw byte, not a frame.
    if (value.size() == 1 && quint8(value[0]) == 0x01) {
        m_paired = true;
        log(*this, QStringLiteral("pairing request accepted"));
        return;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(value.constData());
    const std::optional<BlePacket> packet = BlePacket::parse(std::span(data, std::size_t(value.size())));
    if (!packet) {
        log(*this, QStringLiteral("dropped a write that is not a frame: ") + loggableFrame(std::span(data, std::size_t(value.size()))));
        return;
    }
    handleFrame(*packet);
    QByteArray payload;
    for (int byte : packet->payload())
        payload.append(char(byte));
    Q_EMIT frameReceived(packet->commandType(), payload);
}

// A silent light or a closed link sends nothing. Otherwise the frame is built now but sent later,
// after the configured delay or on the next event-loop turn, so a reply never arrives inside the
// write call.
void SimulatedLight::reply(CommandType type, std::vector<std::uint8_t> payload)
{
    if (m_silent || !m_linked)
        return;
    const std::vector<std::uint8_t> frame = BlePacket(type, std::vector<int>(payload.begin(), payload.end())).bytes();
    const QByteArray value(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    const quint64 session = m_session;
    // The QPointer keeps the deferred send from touching a light deleted in the meantime.
    QPointer<SimulatedLight> self(this);
    const auto send = [self, session, value] {
        // A reply to a link that is gone is lost, as over the air.
        if (self && self->m_linked && self->m_session == session)
            Q_EMIT self->notified(value);
    };
    if (m_replyDelay.count() > 0)
        singleShot(m_replyDelay, this, send);
    else
        QMetaObject::invokeMethod(this, send, Qt::QueuedConnection);
}

void SimulatedLight::restart(const QString& reason)
{
    // After the acknowledgement has gone out.
    const quint64 session = m_session;
    // The session check drops a restart whose link has already closed, so it cannot cut a newer
    // link.
    QMetaObject::invokeMethod(this, [this, session, reason] {
        if (m_linked && m_session == session)
            Q_EMIT dropRequested(reason);
    }, Qt::QueuedConnection);
}

// True only when a guard is configured and the payload is exactly its four bytes; with no guard
// configured, every guarded command is refused.
bool SimulatedLight::guardMatches(const std::optional<std::array<std::uint8_t, 4>>& guard,
                                  const std::vector<int>& payload) const
{
    if (!guard || payload.size() != 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if ((payload[i] & 0xFF) != (*guard)[i])
            return false;
    }
    return true;
}

void SimulatedLight::handleAuth(const std::vector<int>& p)
{
    const std::optional<LightAuthTransform> transform = LightAuthTransform::fromSettings();
    // Without configured constants, neither step of the exchange is answered, so the central never
    // authenticates.
    if (!transform) {
        log(*this, QStringLiteral("authentication constants are not configured; the challenge stays unanswered"));
        return;
    }
    if (p.size() == 8) {
        // The challenge: answer with our own seed and our transform of theirs.
        const std::uint32_t appSeed = be32(p, 0);
        // Each challenge gets a fresh random seed; a later challenge replaces the pending seed and
        // clears authentication.
        const std::uint32_t lightSeed = QRandomGenerator::system()->generate();
        m_pendingLightSeed = lightSeed;
        m_authenticated = false;
        std::uint32_t answer = transform->apply(appSeed);
        // With rejection on, the answer is altered so the central's check fails, and the central's
        // later answer is refused regardless.
        if (m_rejectAuthentication)
            answer ^= 0x5A5A5A5Au;
        std::vector<std::uint8_t> out;
        appendBe32(out, lightSeed);
        appendBe32(out, answer);
        reply(CommandType::auth, std::move(out));
        return;
    }
    if (p.size() == 4) {
        // The application's answer to our seed; accepted only for a challenge we sent.
        const bool valid = m_pendingLightSeed && be32(p, 0) == transform->apply(*m_pendingLightSeed);
        // The pending seed is used up whether or not the answer matches, so each challenge allows
        // one answer.
        m_pendingLightSeed.reset();
        m_authenticated = valid && !m_rejectAuthentication;
        log(*this, m_authenticated ? QStringLiteral("authenticated") : QStringLiteral("authentication answer refused"));
    }
}

std::vector<std::uint8_t> SimulatedLight::brightnessPayload() const
{
    std::vector<std::uint8_t> out;
    // The value it was given: 29 / 10000.0 × 10000.0 is just below 29.
    if (m_profile.twoByteBrightness)
        appendBe16(out, std::clamp(int(std::lround(m_state.brightness * 10000.0)), 1, 10000));
    else
        out.push_back(std::uint8_t(std::clamp(int(m_state.brightness * 254.0), 1, 254)));
    return out;
}

std::vector<std::uint8_t> SimulatedLight::colorPayload() const
{
    std::vector<std::uint8_t> out;
    for (const auto& color : m_state.colors)
        out.insert(out.end(), color.begin(), color.end());
    if (m_state.scenePlaying) {
        out.push_back(std::uint8_t(std::lround(m_state.brightness * 255.0)));
        out.push_back(std::uint8_t(m_state.sceneSpeed));
        out.push_back(m_state.scenePlay ? 1 : 0);
    }
    return out;
}

// Ten zero bytes with the slot index in the last byte, the same place a written record carries its
// index.
std::vector<std::uint8_t> SimulatedLight::emptyTimerSlot(int index) const
{
    std::vector<std::uint8_t> out(10, 0);
    out[9] = std::uint8_t(index);
    return out;
}

void SimulatedLight::setColors(const std::vector<int>& payload, std::size_t count)
{
    // Fewer colours than points repeat along the light.
    for (std::size_t point = 0; point < m_state.colors.size(); ++point) {
        // E.g. two colours over five points read sources 0, 1, 0, 1, 0. count must be nonzero, and
        // the payload must hold count × 4 entries.
        const std::size_t source = (point % count) * 4;
        for (std::size_t i = 0; i < 4; ++i)
            m_state.colors[point][i] = std::uint8_t(payload[source + i] & 0xFF);
    }
}

// Each branch that rejects a payload returns without replying, so a malformed request goes
// unanswered rather than getting an error.
void SimulatedLight::handleFrame(const BlePacket& packet)
{
    const CommandType type = packet.commandType();
    const std::vector<int>& p = packet.payload();
    const std::size_t n = p.size();

    if (type == CommandType::auth) {
        handleAuth(p);
        return;
    }
    if (!m_authenticated) {
        log(*this, QStringLiteral("ignored %1 before authentication").arg(CommandTypes::name(type)));
        return;
    }

    switch (type) {
    case CommandType::auth:
        break;
    case CommandType::brightness:
        // One byte is a 0..254 value and two bytes a big-endian 0..10000 value; an empty payload
        // only reads back.
        if (n == 1)
            m_state.brightness = std::clamp((p[0] & 0xFF) / 254.0, 0.0, 1.0);
        else if (n == 2)
            m_state.brightness = std::clamp(be16(p, 0) / 10000.0, 0.0, 1.0);
        else if (n != 0)
            return;
        updatePowerDraw();
        reply(type, brightnessPayload());
        break;
    case CommandType::color:
        if (n > 0) {
            // Colour data must be whole four-byte points and no more points than the light holds;
            // accepted colours end any scene.
            if (n % 4 != 0 || n > 4 * m_state.colors.size())
                return;
            setColors(p, n / 4);
            m_state.mode = 2;
            m_state.scenePlaying = false;
        }
        reply(type, colorPayload());
        break;
    case CommandType::colorTemperature: {
        if (n == 2) {
            // An out-of-range kelvin value is clamped into the light's range rather than refused.
            m_state.kelvin = std::clamp(be16(p, 0), minKelvin(), maxKelvin());
            m_state.mode = 1;
            m_state.scenePlaying = false;
        } else if (n != 0) {
            return;
        }
        std::vector<std::uint8_t> out;
        appendBe16(out, m_state.kelvin);
        reply(type, std::move(out));
        break;
    }
    case CommandType::deviceVersion: {
        // Reply layout: points, device type and kind, then software and hardware versions as
        // big-endian words, four model characters padded with spaces, and the firmware type.
        std::vector<std::uint8_t> out{std::uint8_t(m_profile.colorPoints), std::uint8_t(m_profile.deviceType),
                                      std::uint8_t(m_profile.productKind)};
        appendBe16(out, m_profile.softwareVersion);
        appendBe16(out, m_profile.hardwareVersion);
        const std::vector<std::uint8_t> model = ascii(m_profile.modelNumber.left(4).leftJustified(4, QLatin1Char(' ')));
        out.insert(out.end(), model.begin(), model.end());
        out.push_back(std::uint8_t(m_state.firmwareType));
        reply(type, std::move(out));
        break;
    }
    case CommandType::zigbeeSN:
        reply(type, ascii(m_profile.zigbeeSn));
        break;
    case CommandType::matterPairingCode:
        reply(type, ascii(m_profile.matterPairingCode));
        break;
    case CommandType::matterQRCode:
        reply(type, ascii(m_profile.matterQrCode));
        break;
    case CommandType::powerOnOff:
        if (n == 1)
            m_state.power = (p[0] & 0xFF) == 1;
        else if (n != 0)
            return;
        updatePowerDraw();
        reply(type, {std::uint8_t(m_state.power ? 1 : 0)});
        break;
    case CommandType::resetDevice:
        // The reply is queued before the reset and the restart, so it still reaches the central on
        // the current session.
        if (!guardMatches(ProtocolSettings::instance().resetGuard(), p)) {
            log(*this, QStringLiteral("factory reset refused: wrong guard"));
            return;
        }
        reply(type, {});
        resetToFactoryState();
        log(*this, QStringLiteral("factory reset"));
        restart(QStringLiteral("The light restarted after a factory reset"));
        break;
    case CommandType::powerReaction:
        // Only 1-, 3- or 5-byte settings are stored, verbatim, and other non-empty lengths go
        // unanswered.
        if (n == 1 || n == 3 || n == 5)
            m_state.powerReaction.assign(p.begin(), p.end());
        else if (n != 0)
            return;
        reply(type, m_state.powerReaction);
        break;
    case CommandType::presetScene:
        if (n != 2)
            return;
        // Preset brightness uses the 0..254 scale, and a stored scene id marks the scene as a
        // preset one, while custom scenes set it to -1.
        m_state.brightness = std::clamp((p[0] & 0xFF) / 254.0, 0.0, 1.0);
        m_state.sceneId = p[1] & 0xFF;
        m_state.scenePlaying = true;
        m_state.mode = 2;
        updatePowerDraw();
        reply(type, {});
        break;
    case CommandType::customScene:
        // Layout is four bytes per colour, then brightness, speed and play flag, so seven bytes is
        // the minimum; e.g. 11 bytes carry two colours.
        if (n < 7 || (n - 3) % 4 != 0 || (n - 3) / 4 > m_state.colors.size())
            return;
        setColors(p, (n - 3) / 4);
        m_state.brightness = std::clamp((p[n - 3] & 0xFF) / 254.0, 0.0, 1.0);
        m_state.sceneSpeed = std::clamp(p[n - 2] & 0xFF, 1, 12);
        m_state.scenePlay = (p[n - 1] & 0xFF) == 1;
        m_state.sceneId = -1;
        m_state.scenePlaying = true;
        m_state.mode = 2;
        updatePowerDraw();
        reply(type, {});
        break;
    case CommandType::timerWakeSleep: {
        // One byte reads a slot, and two bytes with a zero second byte clear it and read it back;
        // ten bytes store a record whose last byte names its slot. Any other length gets no reply.
        if (n == 1 || (n == 2 && (p[1] & 0xFF) == 0)) {
            const int index = p[0] & 0xFF;
            if (index >= kTimerSlots)
                return;
            if (n == 2)
                m_state.timerSlots[std::size_t(index)].reset();
            const auto& slot = m_state.timerSlots[std::size_t(index)];
            reply(type, slot ? std::vector<std::uint8_t>(slot->begin(), slot->end()) : emptyTimerSlot(index));
        } else if (n == 10) {
            const int index = p[9] & 0xFF;
            if (index >= kTimerSlots)
                return;
            std::array<std::uint8_t, 10> record{};
            for (std::size_t i = 0; i < 10; ++i)
                record[i] = std::uint8_t(p[i] & 0xFF);
            m_state.timerSlots[std::size_t(index)] = record;
            reply(type, std::vector<std::uint8_t>(record.begin(), record.end()));
        }
        break;
    }
    case CommandType::syncTimestamp:
        if (n != 4)
            return;
        m_state.syncedTimestamp = be32(p, 0);
        reply(type, {});
        break;
    case CommandType::effect:
        // The effect type must be 1 to 10; the brightness and speed bytes are clamped to 1..254
        // and 1..12 before being stored, and the light's brightness follows the effect.
        if (n == 8) {
            const int effectType = p[0] & 0xFF;
            if (effectType < 1 || effectType > 10)
                return;
            for (std::size_t i = 0; i < 8; ++i)
                m_state.effect[i] = std::uint8_t(p[i] & 0xFF);
            m_state.effect[1] = std::uint8_t(std::clamp(int(m_state.effect[1]), 1, 254));
            m_state.effect[2] = std::uint8_t(std::clamp(int(m_state.effect[2]), 1, 12));
            m_state.brightness = m_state.effect[1] / 254.0;
            m_state.mode = 3;
            m_state.scenePlaying = false;
            updatePowerDraw();
        } else if (n != 0) {
            return;
        }
        reply(type, std::vector<std::uint8_t>(m_state.effect.begin(), m_state.effect.end()));
        break;
    case CommandType::currentMode:
        reply(type, {std::uint8_t(m_state.mode)});
        break;
    case CommandType::lightGradualTime: {
        if (n != 1 && n != 2)
            return;
        // The first byte selects the turn-on or the turn-off fade, and a second byte sets it.
        const bool turnOn = (p[0] & 0xFF) != 0;
        if (n == 2)
            (turnOn ? m_state.turnOnFade : m_state.turnOffFade) = p[1] & 0xFF;
        reply(type, {std::uint8_t(turnOn ? 1 : 0), std::uint8_t(turnOn ? m_state.turnOnFade : m_state.turnOffFade)});
        break;
    }
    case CommandType::switchType:
        // Only 0 or 1 is stored; any other one-byte value is dropped without a reply.
        if (n == 1 && (p[0] == 0 || p[0] == 1))
            m_state.switchType = p[0];
        else if (n != 0)
            return;
        reply(type, {std::uint8_t(m_state.switchType)});
        break;
    case CommandType::changeFirmware:
        if (!guardMatches(ProtocolSettings::instance().changeFirmwareGuard(), p)) {
            log(*this, QStringLiteral("firmware switch refused: wrong guard"));
            return;
        }
        reply(type, {});
        // The light restarts into its other image.
        m_state.firmwareType = m_state.firmwareType == 0 ? 1 : 0;
        m_applicationFirmwareType = m_state.firmwareType;
        restart(QStringLiteral("The light restarted into its other firmware"));
        break;
    case CommandType::setFirmwareType:
        // Values 1 to 3 map to types 0 to 2; value 3 is not remembered as the application type, so
        // installImage puts the earlier type back.
        if (n != 1 || p[0] < 1 || p[0] > 3)
            return;
        m_state.firmwareType = p[0] - 1;
        if (p[0] != 3)
            m_applicationFirmwareType = p[0] - 1;
        reply(type, {std::uint8_t(p[0])});
        break;
    case CommandType::getBootVer: {
        std::vector<std::uint8_t> out;
        appendBe16(out, m_profile.bootVersion);
        reply(type, std::move(out));
        break;
    }
    case CommandType::getProtocolVersion: {
        std::vector<std::uint8_t> out;
        appendBe16(out, m_profile.protocolVersion);
        reply(type, std::move(out));
        break;
    }
    case CommandType::readCurrentPower:
    case CommandType::readTodayEnergy:
    case CommandType::readTotalEnergy: {
        std::vector<std::uint8_t> out;
        appendBe32(out, type == CommandType::readCurrentPower ? m_state.currentPowerRaw
                        : type == CommandType::readTodayEnergy ? m_state.todayEnergyRaw
                                                               : m_state.totalEnergyRaw);
        reply(type, std::move(out));
        break;
    }
    case CommandType::readDailyEnergy: {
        // Only a one-byte request for a day below kEnergyDays is answered.
        if (n != 1 || p[0] >= kEnergyDays)
            return;
        std::vector<std::uint8_t> out;
        appendBe32(out, m_state.dailyEnergyRaw[std::size_t(p[0])]);
        reply(type, std::move(out));
        break;
    }
    case CommandType::clearEnergyData:
        // Clearing leaves the current power reading untouched.
        m_state.todayEnergyRaw = 0;
        m_state.totalEnergyRaw = 0;
        m_state.dailyEnergyRaw.fill(0);
        reply(type, {});
        break;
    case CommandType::lightStripTotalLength:
        if (!m_state.stripLength)
            return; // bulbs have no strip
        if (n == 1)
            m_state.stripLength = p[0] & 0xFF;
        else if (n != 0)
            return;
        reply(type, {std::uint8_t(*m_state.stripLength)});
        break;
    case CommandType::colorTemperatureRange:
        reply(type, {std::uint8_t(m_profile.extendedTemperatureRange ? 1 : 0)});
        break;
    case CommandType::deviceMicrophone:
        // A light without a microphone ignores the command entirely.
        if (!m_profile.deviceMicrophone)
            return;
        if (n >= 1) {
            if (p[0] != 0)
                return; // only switching the microphone off is offered
            m_state.micMode = 0;
        }
        reply(type, {std::uint8_t(m_state.micMode)});
        break;
    case CommandType::phoneMicrophoneRhythm:
        // A stream of live values written without response: applied, not answered.
        if (n >= 7 && (n - 1) % 6 == 0) {
            // Brightness comes from byte 0 on a 0..255 scale, and every point takes the colour in
            // bytes 2 to 5. Segments are read as six-byte groups from offset 0 while a full group
            // plus one byte remains; e.g. 13 bytes give groups at offsets 0 and 6.
            m_state.brightness = std::clamp((p[0] & 0xFF) / 255.0, 0.0, 1.0);
            setColors(std::vector<int>(p.begin() + 2, p.begin() + 6), 1);
            m_state.rhythmSegments.clear();
            for (std::size_t at = 0; at + 6 < n; at += 6) {
                RhythmSegment segment{p[at] & 0xFF, p[at + 1] & 0xFF, {}};
                for (std::size_t k = 0; k < 4; ++k)
                    segment.color[k] = std::uint8_t(p[at + 2 + k]);
                m_state.rhythmSegments.push_back(segment);
            }
            ++m_state.rhythmFrameCount;
            updatePowerDraw();
        }
        break;
    case CommandType::musicModeColor: {
        // Replies with the raw colour points only, without the scene bytes that colorPayload adds.
        std::vector<std::uint8_t> out;
        for (const auto& color : m_state.colors)
            out.insert(out.end(), color.begin(), color.end());
        reply(type, std::move(out));
        break;
    }
    case CommandType::getRhythmSegmentCount:
        reply(type, {std::uint8_t(m_profile.rhythmSegmentCount)});
        break;
    case CommandType::bleName:
    case CommandType::getPinCode:
    case CommandType::sideLength:
    case CommandType::calibrateMicrophone:
        // The application never sends these; the light keeps quiet.
        break;
    }
}

} // namespace quorvel

#include "moc_simulated_light.cpp"
