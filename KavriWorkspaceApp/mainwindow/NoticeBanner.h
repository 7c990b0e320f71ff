#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;
class StatusLabel;

// Stands above the page while the model has something to tell that must not pass with the
// next status line (a file that could not be read and where its copy was kept): the oldest
// notice, until the user dismisses it.
class NoticeBanner : public QWidget
{
    Q_OBJECT
public:
    using Source = std::function<QStringList()>;

    explicit NoticeBanner(QWidget *parent = nullptr);

    void setSource(Source source);
    void refresh();

    StatusLabel *notice() const { return m_notice; }
    QPushButton *dismissButton() const { return m_dismiss; }

Q_SIGNALS:
    void dismissRequested();

private:
    Source m_source;
    StatusLabel *m_notice;
    QPushButton *m_dismiss;
};
