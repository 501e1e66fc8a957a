#include "core/devices/open_previews.h"

#include <algorithm>
#include <vector>

namespace quorvel {
namespace {

std::vector<OpenPreviews::Entry*>& listed()
{
    // Never destroyed: a controller the registry holds may go among the
    // program's statics, after this list would have.
    static auto* entries = new std::vector<OpenPreviews::Entry*>;
    return *entries;
}

} // namespace

OpenPreviews::Entry::Entry(std::function<void()> giveBack) : m_giveBack(std::move(giveBack))
{
    listed().push_back(this);
}

OpenPreviews::Entry::~Entry()
{
    std::erase(listed(), this);
}

void OpenPreviews::giveBackAll()
{
    // A give-back may close what lists another entry.
    const std::vector<Entry*> entries = listed();
    for (Entry* entry : entries) {
        if (std::find(listed().begin(), listed().end(), entry) != listed().end())
            entry->m_giveBack();
    }
}

} // namespace quorvel
