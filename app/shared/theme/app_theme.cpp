/*
 * Holds one process-wide AppTheme, created on first use and kept for the life of the process.
 */
#include "shared/theme/app_theme.h"

namespace quorvel {

AppTheme& AppTheme::themeData()
{
    static AppTheme* theme = new AppTheme;
    return *theme;
}

} // namespace quorvel

#include "moc_app_theme.cpp"
