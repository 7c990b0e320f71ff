#pragma once

#include <QWidget>

#include <functional>

class ActivityList;
class QAction;
class QSplitter;

// Wraps the window's content and adds the Activity panel on its trailing side, with the
// toolbar action that shows or hides it. Whether the panel shows is the model's
// showActivity, which outlives a restart.
class ActivityInspectorHost : public QWidget
{
    Q_OBJECT
public:
    using Source = std::function<bool()>;  // showActivity

    // `content` becomes a child of the host.
    explicit ActivityInspectorHost(QWidget *content, QWidget *parent = nullptr);

    void setSource(Source source);
    void refresh();

    bool isPanelShown() const;
    // What the toggle is called for screen readers: "Show Activity" or "Hide Activity".
    static QString toggleName(bool panelShown);
    // The toolbar toggle (Ctrl+Alt+I); it asks for the opposite of the shown state.
    QAction *toggleAction() const { return m_toggle; }
    ActivityList *list() const { return m_list; }
    QSplitter *splitter() const { return m_splitter; }

Q_SIGNALS:
    void showActivityRequested(bool show);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Gives the panel its ideal width, once the host is wide enough to spare it.
    void openAtIdealWidth();

    Source m_source;
    bool m_widthPending = false;
    QSplitter *m_splitter;
    ActivityList *m_list;
    QAction *m_toggle;
};
