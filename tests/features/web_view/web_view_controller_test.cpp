/*
 * These tests check how WebViewController builds and loads a page. wrapDocument places the given
 * content between a fixed HTML head, with viewport and style settings, and a fixed tail. loadHtml
 * removes script elements and ends with progress 100, loading false and the bar hidden. The bar
 * stays shown until onPageFinished has been called and progress has reached 100.
 */
#include "features/web_view/web_view_controller.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(WebViewController, WrapsTheContentInTheFixedTemplate)
{
    const QString head =
        "<!DOCTYPE html>\n<html>\n<head>\n  <meta charset='UTF-8'>\n"
        "  <meta name='viewport' content=\"width=device-width, initial-scale=1.0\">\n  <style>\n    body { \n"
        "      font-family: -apple-system, BlinkMacSystemFont, sans-serif; \n      line-height: 1.6; \n"
        "      padding: 16px; \n      max-width: 800px; \n      margin: 0 auto;\n    }\n"
        "    img { max-width: 100%; height: auto; }\n  </style>\n</head>\n<body>\n  ";
    const QString tail = "\n</body>\n</html>\n  ";
    EXPECT_EQ(WebViewController::wrapDocument("<p>Hi</p>"), head + "<p>Hi</p>" + tail);
    // Empty content still yields the head directly followed by the tail.
    EXPECT_EQ(WebViewController::wrapDocument(""), head + tail) << "empty content still gets the whole page";
}

TEST(WebViewController, LoadingDropsScriptsAndEndsWithTheBarHidden)
{
    WebViewController controller;
    EXPECT_TRUE(controller.showProgress()) << "a new page shows the bar";
    // The script tag is upper case and its closing tag has a space before '>'. Its body, newline
    // included, must still vanish while the paragraphs on both sides join.
    controller.loadHtml("<p>Terms</p><SCRIPT type='x'>alert(1)\n</script ><p>End</p>");
    EXPECT_TRUE(controller.document().contains("<p>Terms</p><p>End</p>"));
    EXPECT_FALSE(controller.document().contains("alert"));
    EXPECT_EQ(controller.progress(), 100);
    EXPECT_FALSE(controller.loading());
    EXPECT_FALSE(controller.showProgress());
}

TEST(WebViewController, TheBarShowsUntilThePageHasFinishedAndReachedFullProgress)
{
    struct Case {
        bool finished;
        int progress;
        bool showsBar;
    };
    // Of the four combinations, only a finished page at progress 100 hides the bar. Each row uses
    // a fresh controller, started with onPageStarted.
    for (const Case& c : {Case{false, 0, true}, Case{false, 100, true}, Case{true, 60, true}, Case{true, 100, false}}) {
        WebViewController controller;
        controller.onPageStarted();
        controller.onProgress(c.progress);
        if (c.finished)
            controller.onPageFinished();
        EXPECT_EQ(controller.showProgress(), c.showsBar) << c.finished << " " << c.progress;
    }
}
