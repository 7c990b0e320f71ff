#pragma once

#include "window/HelpTopic.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class HelpView;
class QListWidget;

// The Help window ("Quillmor Help") with a sidebar of topics, and the openers that take the
// user to a topic in it or to the matching chapter of the online manual.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    // The online manual (https, path "/manual/").
    static QUrl manualURL();
    // Stores the topic, switches an open window to it, then opens the window through the
    // application's window opener; while the opener has no action for Help (no main window
    // has been on screen yet), opens the online manual instead.
    static void open(HelpTopic topic);
    // The manual's chapter of `topic`, or the manual itself, in the default browser.
    // False when no browser took the address.
    static bool openManual(std::optional<HelpTopic> topic = std::nullopt);
    // The address openManual opens for the topic.
    static QUrl manualURL(std::optional<HelpTopic> topic);
    // Shows the one window at the stored topic, creating it when none is open, and raises it.
    static void showWindow();
    // The open window; null while none is open.
    static HelpWindow *instance();

    HelpTopic currentTopic() const;
    void showTopic(HelpTopic topic);
    QListWidget *sidebar() const;
    HelpView *view() const { return m_view; }

private:
    explicit HelpWindow(QWidget *parent = nullptr);

    HelpView *m_view;
};
