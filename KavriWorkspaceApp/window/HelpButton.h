#pragma once

#include "window/HelpTopic.h"

#include <QToolButton>

// The round help button: a press opens the Help window at the button's topic.
class HelpButton : public QToolButton
{
    Q_OBJECT
public:
    explicit HelpButton(HelpTopic topic, QWidget *parent = nullptr);

    HelpTopic topic() const { return m_topic; }
    void setTopic(HelpTopic topic);

private:
    HelpTopic m_topic;
};
