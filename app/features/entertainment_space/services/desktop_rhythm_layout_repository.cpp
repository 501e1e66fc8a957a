/*
 * Maps a layout to and from one database row per placement. Writing builds each row's JSON by hand
 * so that key order and number form stay fixed, and the logical-channel list is rendered once and
 * copied into every row. Reading parses each row's version-1 document part by part: a FieldError
 * empties only that part, a RowError drops the row with a log line, and logical channels from all
 * rows are merged by id. save either replaces the session's rows outright or first merges in the
 * stored placements and logical channels it keeps.
 */
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"

#include "core/database/app_database_bootstrap.h"
#include "log/app_log.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

constexpr const char* kTag = "[DesktopRhythmLayoutRepository] ";

// A field of one element is not what the document needs: that reader's part
// of the row is dropped.
struct FieldError {
    const char* message;
};

// The row cannot be read at all (an element that is no object, an unknown
// pose or heading): the row is left out.
struct RowError {
    QString reason;
};

// ---- writing: keys in a fixed order, every number a JSON number ----

void appendString(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

// The shortest text that reads back as the same double, always with a
// fraction or exponent so that it stays a double.
void appendDouble(QString& out, double value)
{
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // A failed conversion leaves the text empty.
    QLatin1String text(buffer, ec == std::errc() ? int(end - buffer) : 0);
    out += text;
    // For example, 1 prints as "1" and becomes "1.0", while 0.25 and 1e+30 already read as doubles
    // and stay unchanged.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        out += QLatin1String(".0");
}

void appendPosition(QString& out, const LayoutRoomPosition& p)
{
    out += QLatin1String("{\"x\":");
    appendDouble(out, p.x);
    out += QLatin1String(",\"y\":");
    appendDouble(out, p.y);
    out += QLatin1String(",\"z\":");
    appendDouble(out, p.z);
    out += QLatin1Char('}');
}

void appendGeometry(QString& out, const std::optional<LayoutServiceGeometry>& geometry)
{
    if (!geometry) {
        out += QLatin1String("null");
        return;
    }
    out += QLatin1String("{\"serviceId\":");
    // An empty id is written as null; geometryFrom reads only a string id, so it comes back empty
    // again.
    if (geometry->serviceId.isEmpty())
        out += QLatin1String("null");
    else
        appendString(out, geometry->serviceId);
    out += QLatin1String(",\"start\":");
    appendPosition(out, geometry->start);
    out += QLatin1String(",\"end\":");
    appendPosition(out, geometry->end);
    out += QLatin1String(",\"physicalSegments\":[");
    for (size_t i = 0; i < geometry->physicalSegments.size(); ++i) {
        const LayoutPhysicalSegment& s = geometry->physicalSegments[i];
        // %1 puts a comma before every segment except the first; start and length are written as
        // integers.
        out += QStringLiteral("%1{\"start\":%2,\"length\":%3}").arg(i ? QStringLiteral(",") : QString()).arg(s.start).arg(s.length);
    }
    out += QLatin1String("]}");
}

void appendChannels(QString& out, const std::vector<LayoutChannelLocation>& channels)
{
    out += QLatin1Char('[');
    for (size_t i = 0; i < channels.size(); ++i) {
        const LayoutChannelLocation& c = channels[i];
        // Two literals, so the comma comes before every element except the first.
        out += QLatin1String(i ? ",{\"channelId\":" : "{\"channelId\":");
        appendString(out, c.channelId);
        out += QStringLiteral(",\"channelIndex\":%1").arg(c.channelIndex);
        // The key is left out when unset; integerFrom on the missing key gives nullopt, so the
        // channel reads back unset.
        if (c.logicalChannelId)
            out += QStringLiteral(",\"logicalChannelId\":%1").arg(*c.logicalChannelId);
        out += QLatin1String(",\"mixerPosition\":");
        appendPosition(out, c.mixerPosition);
        out += QLatin1Char('}');
    }
    out += QLatin1Char(']');
}

// Kept apart from document so that recordsFromLayout renders the list once and every row's
// document carries the same full list, with members in their stored order.
QString logicalChannelsText(const std::vector<LayoutLogicalChannel>& channels)
{
    QString out = QStringLiteral("[");
    for (size_t i = 0; i < channels.size(); ++i) {
        const LayoutLogicalChannel& c = channels[i];
        out += QStringLiteral("%1{\"channelId\":%2,\"mixerPosition\":").arg(i ? QStringLiteral(",") : QString()).arg(c.channelId);
        appendPosition(out, c.mixerPosition);
        out += QLatin1String(",\"members\":[");
        for (size_t m = 0; m < c.members.size(); ++m) {
            out += QLatin1String(m ? ",{\"serviceId\":" : "{\"serviceId\":");
            appendString(out, c.members[m].serviceId);
            out += QStringLiteral(",\"index\":%1}").arg(c.members[m].index);
        }
        out += QLatin1String("]}");
    }
    out += QLatin1Char(']');
    return out;
}

QString document(const LayoutDevicePlacement& placement, const QString& logicalChannels)
{
    // v1Root rejects any document whose version is not the number 1.
    QString out = QStringLiteral("{\"version\":1,\"serviceGeometry\":");
    appendGeometry(out, placement.serviceGeometry);
    out += QLatin1String(",\"channels\":");
    appendChannels(out, placement.channels);
    out += QLatin1String(",\"logicalChannels\":");
    out += logicalChannels;
    out += QLatin1Char('}');
    return out;
}

// ---- reading ----

std::optional<LayoutRoomPosition> positionFrom(const QJsonValue& value)
{
    // Any missing or non-numeric coordinate makes the whole position absent rather than throwing;
    // each caller decides whether that is an error.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue x = o.value(QLatin1String("x")), y = o.value(QLatin1String("y")), z = o.value(QLatin1String("z"));
    if (!x.isDouble() || !y.isDouble() || !z.isDouble())
        return std::nullopt;
    return LayoutRoomPosition{x.toDouble(), y.toDouble(), z.toDouble()};
}

// A number with its fraction dropped; numbers beyond an int are not indexes.
std::optional<int> integerFrom(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // For example, 3.7 becomes 3 and −3.7 becomes −3; 3e10 falls outside int. The negated
    // comparison also rejects NaN, because both comparisons are false for it.
    const double v = std::trunc(value.toDouble());
    if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(v);
}

// Throws RowError, not FieldError, so a non-object element anywhere in the document loses the
// whole row, even inside an optional list such as members.
QJsonObject elementObject(const QJsonValue& element, const char* list)
{
    if (!element.isObject())
        throw RowError{QStringLiteral("an element of \"%1\" is not an object").arg(QLatin1String(list))};
    return element.toObject();
}

// Bad JSON, a non-object root or a wrong version gives nullopt; readRow then gives every part its
// default and still keeps the row's columns.
std::optional<QJsonObject> v1Root(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue version = root.value(QLatin1String("version"));
    // Compared as a double, so 1.0 is accepted and the string "1" is not.
    if (!version.isDouble() || version.toDouble() != 1)
        return std::nullopt;
    return root;
}

std::optional<LayoutServiceGeometry> geometryFrom(const QJsonObject& root)
{
    const QJsonValue value = root.value(QLatin1String("serviceGeometry"));
    // Missing geometry, or a start or end that is not a full position, means no geometry rather
    // than an error. A bad segment throws, and readPart then discards the whole geometry.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto start = positionFrom(o.value(QLatin1String("start")));
    const auto end = positionFrom(o.value(QLatin1String("end")));
    if (!start || !end)
        return std::nullopt;
    LayoutServiceGeometry geometry;
    const QJsonValue serviceId = o.value(QLatin1String("serviceId"));
    // A non-string id, null included, leaves the id empty.
    if (serviceId.isString())
        geometry.serviceId = serviceId.toString();
    geometry.start = *start;
    geometry.end = *end;
    const QJsonValue segments = o.value(QLatin1String("physicalSegments"));
    // A physicalSegments value that is not an array reads as no segments.
    if (segments.isArray()) {
        for (const QJsonValue& element : segments.toArray()) {
            const QJsonObject s = elementObject(element, "physicalSegments");
            const auto first = integerFrom(s.value(QLatin1String("start")));
            const auto length = integerFrom(s.value(QLatin1String("length")));
            if (!first || !length)
                throw FieldError{"Invalid physical segment"};
            geometry.physicalSegments.push_back({*first, *length});
        }
    }
    return geometry;
}

std::vector<LayoutChannelLocation> channelsFrom(const QJsonObject& root)
{
    std::vector<LayoutChannelLocation> channels;
    const QJsonValue value = root.value(QLatin1String("channels"));
    // A missing or non-array list reads as no channels.
    if (!value.isArray())
        return channels;
    for (const QJsonValue& element : value.toArray()) {
        const QJsonObject c = elementObject(element, "channels");
        const QJsonValue id = c.value(QLatin1String("channelId"));
        const auto index = integerFrom(c.value(QLatin1String("channelIndex")));
        const auto position = positionFrom(c.value(QLatin1String("mixerPosition")));
        // One bad element makes readPart discard every channel of the row, not just that element.
        if (!id.isString() || !index || !position)
            throw FieldError{"Invalid channel location"};
        LayoutChannelLocation location{id.toString(), *index, *position, std::nullopt};
        // An optional field: a missing or non-numeric value leaves it unset without failing the
        // element.
        location.logicalChannelId = integerFrom(c.value(QLatin1String("logicalChannelId")));
        channels.push_back(std::move(location));
    }
    return channels;
}

std::vector<LayoutLogicalChannel> logicalChannelsFrom(const QJsonObject& root)
{
    std::vector<LayoutLogicalChannel> channels;
    const QJsonValue value = root.value(QLatin1String("logicalChannels"));
    if (!value.isArray())
        return channels;
    for (const QJsonValue& element : value.toArray()) {
        const QJsonObject c = elementObject(element, "logicalChannels");
        const auto id = integerFrom(c.value(QLatin1String("channelId")));
        const auto position = positionFrom(c.value(QLatin1String("mixerPosition")));
        if (!id || !position)
            throw FieldError{"Invalid logical channel"};
        LayoutLogicalChannel channel{*id, *position, {}};
        const QJsonValue members = c.value(QLatin1String("members"));
        if (members.isArray()) {
            for (const QJsonValue& memberValue : members.toArray()) {
                const QJsonObject m = elementObject(memberValue, "members");
                const QJsonValue serviceId = m.value(QLatin1String("serviceId"));
                const auto index = integerFrom(m.value(QLatin1String("index")));
                // A bad member loses the row's whole logical-channel list, because the FieldError
                // reaches readPart.
                if (!serviceId.isString() || !index)
                    throw FieldError{"Invalid logical channel member"};
                channel.members.push_back({serviceId.toString(), *index});
            }
        }
        channels.push_back(std::move(channel));
    }
    return channels;
}

// Each part of a row on its own: a bad field costs only that part.
template <typename T, typename Read>
T readPart(const std::optional<QJsonObject>& root, Read read)
{
    // Only FieldError is caught here. A RowError from elementObject passes up through readRow to
    // layoutFromRecords, which skips the row.
    if (!root)
        return T{};
    try {
        return read(*root);
    } catch (const FieldError&) {
        return T{};
    }
}

// Logical channels are kept apart from the placement because layoutFromRecords merges them across
// rows.
struct RowReading {
    LayoutDevicePlacement placement;
    std::vector<LayoutLogicalChannel> logicalChannels;
};

RowReading readRow(const DesktopRhythmLayoutPlacementRecord& record)
{
    // Pose and heading are checked before the JSON, so an unknown name drops the row even when its
    // document is readable.
    const auto pose = layoutMountingPoseFromName(record.mountingPose);
    if (!pose)
        throw RowError{QStringLiteral("unknown mounting pose \"%1\"").arg(record.mountingPose)};
    const auto heading = layoutPlanarHeadingFromName(record.planarHeading);
    if (!heading)
        throw RowError{QStringLiteral("unknown planar heading \"%1\"").arg(record.planarHeading)};
    const std::optional<QJsonObject> root = v1Root(record.channelLocationsJson);
    RowReading row;
    row.placement.deviceId = record.deviceId;
    row.placement.position = {record.positionX, record.positionY, record.positionZ};
    row.placement.mountingPose = *pose;
    row.placement.planarHeading = *heading;
    row.placement.isCableNear = record.isCableNear;
    row.placement.serviceGeometry = readPart<std::optional<LayoutServiceGeometry>>(root, geometryFrom);
    row.placement.channels = readPart<std::vector<LayoutChannelLocation>>(root, channelsFrom);
    row.logicalChannels = readPart<std::vector<LayoutLogicalChannel>>(root, logicalChannelsFrom);
    return row;
}

}  // namespace

// The default factory asks AppDatabaseBootstrap for the DAO on each call, so the database is
// reached at every load and save, not at construction.
DesktopRhythmLayoutRepository::DesktopRhythmLayoutRepository()
    : DesktopRhythmLayoutRepository([] {
          return std::make_shared<DriftDesktopRhythmLayoutPersistenceRepository>(
              AppDatabaseBootstrap::desktopRhythmLayoutDao());
      })
{
}

DesktopRhythmLayoutRepository::DesktopRhythmLayoutRepository(StoreFactory store) : m_store(std::move(store)) {}

QString DesktopRhythmLayoutRepository::documentFor(const LayoutDevicePlacement& placement,
                                                   const std::vector<LayoutLogicalChannel>& logicalChannels)
{
    return document(placement, logicalChannelsText(logicalChannels));
}

std::vector<DesktopRhythmLayoutPlacementRecord> DesktopRhythmLayoutRepository::recordsFromLayout(
    const DesktopRhythmLayout& layout, qint64 updatedAt)
{
    // Rendered once; every record carries the same logical-channel list, so any one row can
    // rebuild the full list on its own.
    const QString logical = logicalChannelsText(layout.logicalChannels());
    std::vector<DesktopRhythmLayoutPlacementRecord> records;
    records.reserve(layout.placements().size());
    for (const LayoutDevicePlacement& p : layout.placements()) {
        // All records take the layout's session id and the same updatedAt.
        records.push_back({layout.sessionId(), p.deviceId, p.position.x, p.position.y, p.position.z,
                           layoutMountingPoseName(p.mountingPose), layoutPlanarHeadingName(p.planarHeading),
                           p.isCableNear, document(p, logical), updatedAt});
    }
    return records;
}

DesktopRhythmLayout DesktopRhythmLayoutRepository::layoutFromRecords(
    const std::vector<DesktopRhythmLayoutPlacementRecord>& records)
{
    std::vector<LayoutDevicePlacement> placements;
    std::vector<LayoutLogicalChannel> logical;
    // Maps a logical channel id to its slot in logical, so the first row that names a channel
    // fixes that channel's place in the list.
    QHash<int, size_t> logicalIndex;
    for (const DesktopRhythmLayoutPlacementRecord& record : records) {
        RowReading row;
        try {
            row = readRow(record);
        } catch (const RowError& error) {
            AppLog::print(QLatin1String(kTag) + QStringLiteral("skipped the stored row of ") + record.deviceId +
                          QStringLiteral(": ") + error.reason);
            continue;
        }
        placements.push_back(std::move(row.placement));
        for (LayoutLogicalChannel& channel : row.logicalChannels) {
            const auto found = logicalIndex.constFind(channel.channelId);
            if (found == logicalIndex.constEnd()) {
                logicalIndex.insert(channel.channelId, logical.size());
                logical.push_back(std::move(channel));
            } else if (logical[*found].mixerPosition != channel.mixerPosition) {
                throw LayoutFormatError("Conflicting logical channel coordinates");
            } else {
                logical[*found] = std::move(channel);
            }
        }
    }
    // The session is always the default one, whatever session the records name.
    return DesktopRhythmLayout(QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId), std::move(placements),
                               std::move(logical));
}

DesktopRhythmLayout DesktopRhythmLayoutRepository::load() const
{
    // The store is created per call and lives only for this load.
    const auto store = m_store();
    return layoutFromRecords(store->fetchBySessionId(QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId)));
}

void DesktopRhythmLayoutRepository::save(const DesktopRhythmLayout& layout, qint64 updatedAt,
                                         const std::optional<QSet<QString>>& keepOutside) const
{
    const auto store = m_store();
    const QString session = QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId);
    const qint64 now = updatedAt;
    // Without keepOutside the stored rows are never read, so an unreadable stored layout cannot
    // stop this save.
    if (!keepOutside) {
        store->replaceSessionPlacements(session, recordsFromLayout(layout, now));
        return;
    }
    // Lights outside the room keep their stored places.
    const DesktopRhythmLayout stored = layoutFromRecords(store->fetchBySessionId(session));
    std::vector<LayoutDevicePlacement> placements = layout.placements();
    for (const LayoutDevicePlacement& p : stored.placements()) {
        // A stored placement survives only when its device is outside keepOutside and the new
        // layout has no placement for it. For example, with keepOutside {A}, stored A and B, and a
        // new layout holding C, the result is C then B.
        if (!keepOutside->contains(p.deviceId) && !layout.placementFor(p.deviceId))
            placements.push_back(p);
    }
    std::vector<LayoutLogicalChannel> logical = layout.logicalChannels();
    // Every stored logical channel whose id is absent from the new layout is appended after the
    // new ones, whichever placement used it; for an id in both, the new layout's version wins.
    for (const LayoutLogicalChannel& channel : stored.logicalChannels()) {
        const bool present = std::any_of(logical.begin(), logical.end(),
                                         [&](const LayoutLogicalChannel& c) { return c.channelId == channel.channelId; });
        if (!present)
            logical.push_back(channel);
    }
    const DesktopRhythmLayout merged(session, std::move(placements), std::move(logical));
    store->replaceSessionPlacements(session, recordsFromLayout(merged, now));
}

}  // namespace quorvel
