#pragma once

#include <QObject>

#include <functional>
#include <utility>

// Runs a view's request `action` with `args` when the binding gave one.
template<typename... Params, typename... Args>
void ask(const std::function<void(Params...)> &action, Args &&...args)
{
    if (action)
        action(std::forward<Args>(args)...);
}

// What a view is made from: where its state comes from, what it asks for, and what tells it
// to read its state again. A binding fills it from the model; the view never sees what lies
// behind.
template<typename State, typename Actions>
struct ViewBinding {
    std::function<State()> source;
    Actions actions;
    // Connects every change the view shows to `again`, for the life of `context`.
    std::function<void(QObject *context, const std::function<void()> &again)> follow;
};

// The state a view shows, read from its source: at once (refresh), or once a pass of the
// event loop however many changes asked for it (scheduleRefresh). After each read `show`
// draws it. A view keeps one as a member.
template<typename State>
class StateView
{
public:
    using Source = std::function<State()>;

    // `view` bounds the queued reads; `show` draws the state just read.
    StateView(QObject *view, std::function<void()> show)
        : m_view(view)
        , m_show(std::move(show))
    {
    }
    StateView(const StateView &) = delete;
    StateView &operator=(const StateView &) = delete;

    // Keeps `source` and shows what it gives now.
    void setSource(Source source)
    {
        m_source = std::move(source);
        refresh();
    }
    // Reads the source (when there is one) and shows the state.
    void refresh()
    {
        read();
        m_show();
    }
    // Reads the source, when there is one, without showing the state.
    void read()
    {
        if (m_source)
            m_state = m_source();
    }
    // Asks for one refresh after the changes of this pass of the event loop.
    void scheduleRefresh()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            m_view,
            [this] {
                m_pending = false;
                refresh();
            },
            Qt::QueuedConnection);
    }
    // Takes a binding's source and follows its changes with an immediate refresh; shows the
    // state now.
    template<typename Actions>
    void bind(const ViewBinding<State, Actions> &binding)
    {
        m_source = binding.source;
        if (binding.follow)
            binding.follow(m_view, [this] { refresh(); });
        refresh();
    }

    const State &state() const { return m_state; }
    // The shown state for an edit ahead of the source, which the next read confirms.
    State &edit() { return m_state; }
    bool isPending() const { return m_pending; }

private:
    QObject *m_view;
    std::function<void()> m_show;
    Source m_source;
    State m_state{};
    bool m_pending = false;
};
