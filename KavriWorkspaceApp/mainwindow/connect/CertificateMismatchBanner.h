#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;
class StatusLabel;

// Stands above the page while the selected bar presents another certificate than the one
// recorded at pairing: the link's sentence, and the two ways out. "Pair Again…" pairs the
// bar anew, which replaces its pin once the user approves on the bar; "Forget DiveVez…"
// removes it. Both ask first; the question is window-modal and never blocks.
class CertificateMismatchBanner : public QWidget
{
    Q_OBJECT
public:
    struct State {
        bool shown = false;
        QString serial;
        QString barName;
        QString sentence; // the link's own
        bool isWorking = false;
    };
    using Source = std::function<State()>;

    explicit CertificateMismatchBanner(QWidget *parent = nullptr);

    void setSource(Source source);
    void refresh();

    StatusLabel *sentence() const { return m_sentence; }
    QPushButton *pairAgainButton() const { return m_pairAgain; }
    QPushButton *forgetButton() const { return m_forget; }
    // The confirmation open now; null while none is.
    QMessageBox *question() const { return m_question; }

Q_SIGNALS:
    void pairAgainConfirmed(const QString &serial);
    void forgetConfirmed(const QString &serial);

private:
    void ask(const QString &title, const QString &informative, const QString &confirm,
             void (CertificateMismatchBanner::*confirmed)(const QString &));

    Source m_source;
    State m_state;
    StatusLabel *m_sentence;
    QPushButton *m_pairAgain;
    QPushButton *m_forget;
    QPointer<QMessageBox> m_question;
};
