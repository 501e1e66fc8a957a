#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

#include <QCoroTask>

namespace quorvel {

// The server environment (production or test) and the web-service URLs.
// Both base URLs are deployment settings: the environment variables
// QUORVEL_SERVICE_URL and QUORVEL_SERVICE_TEST_URL, or else the keys
// "service/productionBaseUrl" and "service/testBaseUrl" of "service.ini" in
// the application's config folder. Without one, the matching getters return
// an empty URL and isConfigured() is false.
class UrlManager {
public:
    static constexpr const char* kEnvKey = "env_is_test";
    static constexpr int kSwitchTapCount = 10;
    static constexpr std::chrono::milliseconds kTapGap{500};

    static bool isTestEnvironment() { return s_isTest; }

    // Reads the stored environment ("env_is_test"; absent means production).
    static QCoro::Task<> loadEnv();
    // Switches at once, then stores the choice.
    static QCoro::Task<> setEnv(bool isTest);
    // One tap of the hidden switch: ten taps, each at most 500 ms after the
    // previous one, flip the environment.
    static QCoro::Task<> onTwoFingerTap();

    static bool isConfigured();
    // The base of the current environment; empty when not configured.
    static QUrl baseUrl();
    static QUrl otaCheckUrl();
    static QUrl desktopCheckUrl();
    static QUrl feedbackTokenUrl();
    static QUrl feedbackSubmitUrl();

    // "$XDG_CONFIG_HOME/quorvel/service.ini"
    static QString settingsFilePath();

    // Forgets the taps and the in-memory environment (tests).
    static void resetState();

private:
    UrlManager() = delete;
    static QUrl withPath(const char* path);

    static bool s_isTest;
    static int s_tapCount;
    static std::optional<std::chrono::milliseconds> s_lastTap;
};

} // namespace quorvel
