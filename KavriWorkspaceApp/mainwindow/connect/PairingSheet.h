#pragma once

#include <QDateTime>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>

class CountdownRing;
class QLabel;
class QStackedWidget;
class Spinner;

// Shown while a pairing request waits for the user to tap Approve on the bar: a 30-second
// countdown and the model's prompt. It has no buttons and the user cannot close it; it
// closes when the model ends the attempt.
class PairingSheet : public QDialog
{
    Q_OBJECT
public:
    struct State {
        std::optional<QString> pairingPrompt;
        std::optional<QDateTime> pairingStartedAt;
    };
    using Source = std::function<State()>;

    // The bar gives the user this long to approve.
    static constexpr int kApprovalSeconds = 30;
    // Seconds left of the approval window, never below 0 nor above 30.
    static int remaining(const QDateTime &startedAt, const QDateTime &now);

    explicit PairingSheet(QWidget *parent = nullptr);

    void setSource(Source source);
    void refresh();

    CountdownRing *ring() const { return m_ring; }
    Spinner *spinner() const { return m_spinner; }
    QLabel *prompt() const { return m_prompt; }

public Q_SLOTS:
    // Only the model ends the sheet, through finish(); Esc and the window's close do nothing.
    void reject() override;
    void finish();

private:
    Source m_source;
    QTimer m_ticker;
    QStackedWidget *m_countdown;
    Spinner *m_spinner;
    CountdownRing *m_ring;
    QLabel *m_prompt;
};
