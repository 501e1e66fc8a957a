#pragma once

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

// Finished wheel pictures by key, for the life of the process: at most 12,
// the least recently shown dropped first, so that reopening the picker or a
// preview with the same palette and size costs one image draw. A key being
// captured is in flight; others asking for it wait for that one capture.
// UI thread only.
class StaticPickerRasterCache {
public:
    static constexpr int kMaxEntries = 12;
    static constexpr int kMaxRasterSide = 1024;
    static constexpr int kMaxCaptureAttempts = 8;

    struct Entry {
        QImage image;
        QSizeF logicalSize;
    };
    using Waiter = std::function<void()>;

    static StaticPickerRasterCache& instance();

    bool hasCached(const QString& key) const;
    // The picture, now the most recently shown; none when not cached.
    std::optional<Entry> show(const QString& key);
    // Replaces an entry in place, or adds one (dropping the least recently
    // shown when full).
    void store(const QString& key, const Entry& entry);
    int size() const { return int(m_entries.size()); }
    QStringList keys() const; // least recently shown first

    bool isInFlight(const QString& key) const;
    // True when this caller now captures the key; false when the key is
    // cached or another capture of it runs (the waiter is then kept and
    // called when that capture ends, if it stored a picture or not).
    bool beginCapture(const QString& key, Waiter waiter = {});
    // Ends a capture: stores the picture (none: failed, logged with the
    // error) and calls everyone waiting for the key.
    void finishCapture(const QString& key, std::optional<Entry> entry, const QString& error = {});

    // The pixel ratio a capture of a logical size uses: the device's, unless
    // the longer side would pass 1024 pixels (then 1024 / side, held to
    // 0.5..device).
    static double captureRatio(QSizeF logicalSize, double devicePixelRatio);

    void clear(); // tests

private:
    std::vector<std::pair<QString, Entry>> m_entries; // least recently shown first
    QStringList m_inFlight;
    std::vector<std::pair<QString, std::vector<Waiter>>> m_waiting;
};

} // namespace quorvel
