#pragma once

#include <QToolButton>

#include <functional>

// The small borderless remove button of a list row; the whole 28 × 22 frame is clickable.
class RemoveMark : public QToolButton
{
    Q_OBJECT
public:
    // `title` names what the button removes; `action` runs on every press.
    explicit RemoveMark(const QString &title, std::function<void()> action = {}, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);

private:
    QString m_title;
};
