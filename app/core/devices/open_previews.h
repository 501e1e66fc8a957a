#pragma once

#include <functional>

namespace quorvel {

// The previews pages show on the lights, each with the way back that closing
// it takes. Quitting gives each back before the lights are released: a page
// closed after that reaches no light, and the lights would keep showing the
// preview, also after the next start. Everything runs on the UI thread.
class OpenPreviews {
public:
    // Listed while it lives. `giveBack` does what closing the preview does,
    // and nothing when there is nothing to give back.
    class Entry {
    public:
        explicit Entry(std::function<void()> giveBack);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        friend class OpenPreviews;
        std::function<void()> m_giveBack;
    };

    // Every listed preview gives back, oldest first.
    static void giveBackAll();
};

} // namespace quorvel
