#pragma once

namespace quorvel {

// The application's route names, for the features that open pages. Which
// page answers each name is the route table's (main/app_route_table.h).
class AppRoutes {
public:
    static constexpr const char* kInitial = "/";
    static constexpr const char* kHome = "/home";
    static constexpr const char* kWebView = "/web-view";
    static constexpr const char* kScan = "/scan";
    static constexpr const char* kFeedback = "/feedback";
    static constexpr const char* kContactUs = "/contact-us";
    static constexpr const char* kScenePod = "/scene-pod";
    static constexpr const char* kFinishCreateScene = "/finish-create-scene";
    static constexpr const char* kColorPicker = "/color-picker";
    static constexpr const char* kAreaDetail = "/area-detail";
    static constexpr const char* kMusicSync = "/music-sync";
    static constexpr const char* kEntertainmentSpace = "/entertainment-space";
    static constexpr const char* kDesktopSyncDebug = "/desktop-sync-debug";

private:
    AppRoutes() = delete;
};

} // namespace quorvel
