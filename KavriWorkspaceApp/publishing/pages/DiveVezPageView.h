#pragma once

#include "core/AppSettings.h"
#include "publishing/pages/PublishConfirmation.h"
#include "views/PageView.h"
#include "views/PreviewModel.h"
#include "views/rows/CredentialRow.h"
#include "views/rows/ProgressRow.h"

#include <QPointer>
#include <QStringList>

#include <functional>

class FormSection;
class PreviewStrip;
class QLabel;
class QPushButton;
class QToolButton;
class ReorderableRows;
class StatusLabel;

// The page of the Quillmor page: the bar's status with the publish progress, a preview, the card list with
// reordering, adding and removing (removal can be undone), the AccuWeather key for the
// bar's own weather card, and Publish. Every change of the list is stored at once.
class DiveVezPageView : public PageView
{
    Q_OBJECT
public:
    using Card = AppSettings::CoreCard;

    // A card the Add menu offers.
    struct Candidate {
        Card card;
        bool enabled = true;
    };

    struct State {
        QStringList storedCards;    // as stored, unknown ids included
        QList<Card> shownCards;     // the stored ids that have a card, in order
        QList<Candidate> candidates; // built-in cards, then the bar's app cards, not yet on the page
        ProgressRow::State progress;
        bool published = false;      // published once (the settings' flag)
        bool publishing = false;     // a run is going or the model is busy
        QStringList foreignPages;    // names of the bar's pages a publish removes
        // The bar answered the last page query; without it, foreignPages means nothing and a
        // publish asks to read the pages again instead of replacing them.
        bool pagesKnown = true;
        bool keyEmpty = true;
        QString keyNote;             // where the key ended up, when not in the keyring
    };

    // What the page asks of the model and the settings.
    struct Actions {
        std::function<void(const QStringList &)> storeCards;
        std::function<void()> publish;
        std::function<void()> refreshPages;
        std::function<void()> refreshCover;
        PreviewModel::Loader drawCover;
        CredentialBinding key;
        // Registers the undo of a removal with the window of `from`: the list before it and
        // the action's name.
        std::function<void(const QWidget *from, const QStringList &old, const QString &name)> registerUndo;
        std::function<void(const QUrl &)> openUrl;
        // The bar's device status section, given the progress row to place among its rows;
        // without it the page shows the progress row alone.
        std::function<FormSection *(QWidget *progress)> status;
    };

    static QString keySiteUrl() { return QStringLiteral("https://developer.accuweather.com/"); }

    explicit DiveVezPageView(Actions actions, QWidget *parent = nullptr);

    void setSource(std::function<State()> source);
    void refresh();
    const State &state() const { return m_state; }

    // ---- Operations

    void publish();
    void reloadCover();
    // Moves within the shown list; ids without a card go to the end.
    void moveCards(const QList<int> &sources, int destination);
    void remove(const Card &card);

    // The footer of the card list for the shown cards: their number and, by the preview
    // strip's own rule, how many screenfuls they fill.
    static QString cardsFooter(const QList<Card> &shown);
    // The row ids of the shown list: a card stored twice gets "<id>#2".
    static QStringList rowIds(const QList<Card> &cards);
    // The stored list after a move within the shown list.
    static QStringList movedCards(const QStringList &stored, const QList<Card> &shown, const QList<int> &sources, int destination);

    // For a look from outside.
    QAction *publishAction() const { return m_publish; }
    PreviewModel &cover() { return m_cover; }
    PreviewStrip *preview() const { return m_preview; }
    ReorderableRows *cardRows() const { return m_rows; }
    QToolButton *addButton() const { return m_add; }
    FormSection *keySection() const { return m_keySection; }
    FormSection *cardsSection() const { return m_cardsSection; }
    QLabel *emptyLabel() const { return m_empty; }
    ProgressRow *progressRow() const { return m_progress; }
    FormSection *statusSection() const { return m_status; }
    PublishConfirmation *confirmation() const { return m_confirmation; }
    int stripPage() const { return m_stripPage; }
    QWidget *cardRow(const QString &rowId) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildCardRow(const QString &rowId);
    void rebuildAddMenu();
    void showPreview();
    const Card *shownCard(const QString &rowId) const;

    Actions m_actions;
    std::function<State()> m_source;
    State m_state;
    PreviewModel m_cover;
    int m_stripPage = 0;
    QAction *m_publish;
    ProgressRow *m_progress;
    FormSection *m_status;
    PreviewStrip *m_preview;
    FormSection *m_cardsSection;
    QLabel *m_empty;
    ReorderableRows *m_rows;
    QToolButton *m_add;
    FormSection *m_keySection;
    CredentialRow *m_key;
    QLabel *m_keyNote;
    QPointer<PublishConfirmation> m_confirmation;
};
