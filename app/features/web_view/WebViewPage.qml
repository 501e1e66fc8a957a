import QtQuick

// The route "/web-view": shows the route's "title" and "htmlContent".
DefaultWebViewPage {
    property var routeArguments: ({})
    title: routeArguments && routeArguments.title !== undefined ? String(routeArguments.title) : ""
    htmlContent: routeArguments && routeArguments.htmlContent !== undefined ? String(routeArguments.htmlContent) : ""
}
