#pragma once

#include "window/HelpTopic.h"

#include <QWidget>

class QListWidget;
class QStackedWidget;
class SchemeHandlers;

// The Help window's content: a sidebar of the topics and the selected topic's text, with a
// button to the topic's chapter of the online manual. It shows the stored topic and stores
// the topic the user picks; one topic always stays selected. The Help window and the
// screenshot mode host it.
class HelpView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize minimumSize{640, 420};

    // `handlers` says whether a browser opens the manual (the desktop's when null).
    explicit HelpView(const SchemeHandlers *handlers = nullptr, QWidget *parent = nullptr);

    HelpTopic currentTopic() const;
    void showTopic(HelpTopic topic);
    QListWidget *sidebar() const { return m_sidebar; }
    // The scrolling page of `topic`.
    QWidget *topicPage(HelpTopic topic) const;

private:
    QWidget *buildTopicPage(HelpTopic topic);
    void followSelection();

    const SchemeHandlers &m_handlers;
    QListWidget *m_sidebar;
    QStackedWidget *m_pages;
};
