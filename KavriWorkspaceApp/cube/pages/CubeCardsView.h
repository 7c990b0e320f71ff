#pragma once

#include "core/shared/Theme.h"
#include "views/PageView.h"
#include "views/StateView.h"
#include "views/labels/StatusKind.h"

#include <QImage>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppSettings;
class CardSettingsSections;
class FormSection;
class LibraryList;
class PreviewModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StatusLabel;
struct LibraryListItem;

// The cube cards page: the kinds of picture this computer draws for the cube on the left;
// on the right, for the selected kind, a live preview from the same renderer that feeds the
// cube, what the card shows, a switch that puts it in the user's card list or takes it out,
// how the card stands on the cube, and the kind's own settings. The page never talks to the
// bar: sending is the cube page's. It keeps nothing but its preview; the selection belongs
// to the cube area. It shows a State and asks through Actions.
class CubeCardsView : public PageView
{
    Q_OBJECT
public:
    // Gets one file from the user; calls `chosen` with its path, or with an empty string when
    // the user cancelled. Tests put a function in place of the file dialog.
    using PictureChooser = std::function<void(QWidget *parent, const std::function<void(const QString &path)> &chosen)>;
    static void setPictureChooser(PictureChooser chooser); // empty: the file dialog again
    // Asks for a picture (window-modal QFileDialog opened with open(), never exec()), keeps a copy in the
    // settings' folder and stores its path in vivoPicturePath; calls `done` once the dialog has closed
    // and the copy is done, also on cancel (not when `settings` is gone by then).
    static void choosePicture(AppSettings &settings, QWidget *parent, std::function<void()> done = {});
    // The file dialog's prompt.
    static QString pictureMessage();
    // The picture name patterns the dialog offers: one per format this computer can read.
    static QStringList pictureNamePatterns();

    using PreviewLoader = std::function<QCoro::Task<std::optional<QImage>>()>;

    // How a listed card stands on the cube.
    struct CubeLine {
        QString text;
        StatusKind kind = StatusKind::attention;
        friend bool operator==(const CubeLine &, const CubeLine &) = default;
    };

    // What the page shows, read from the cube area and the settings at the moment of asking.
    struct State {
        Theme selected = Theme::weather;
        QList<Theme> listed;  // the user's cards, in order
        int packageCards = 0; // cards in one package, the coins expanded
        CubeLine cube;        // for a listed card
        friend bool operator==(const State &, const State &) = default;

        bool isListed() const { return listed.contains(selected); }
        // No room for another card; a listed one can still be taken off.
        bool full() const;
        bool switchEnabled() const { return isListed() || !full(); }
    };
    struct Actions {
        std::function<void(Theme kind)> select;
        // Puts the card on the user's list (see the binding's addCard); `done` follows.
        std::function<void(Theme kind, QWidget *parent, std::function<void()> done)> add;
        std::function<void(Theme kind)> remove;
        std::function<void()> openCubePage;
        // The selected kind drawn as the cube would get it; none when nothing is drawn.
        PreviewLoader drawPreview;
        // The kind's own settings.
        std::function<CardSettingsSections *(Theme kind)> settingsPane;
        // Calls `again` whenever what the preview draws from changes besides the kind (the
        // picture file), for the life of `context`.
        std::function<void(QObject *context, const std::function<void()> &again)> followPreview;
    };
    using Binding = ViewBinding<State, Actions>;
    // `sent`: a package went out since the start; `lastUpload`: the last upload's summary.
    static CubeLine cubeLine(bool sent, bool offline, const QString &lastUpload);
    static QString description(Theme kind);
    static QString fullText();
    static QList<LibraryListItem> listItems(const State &state);

    explicit CubeCardsView(Binding binding, QWidget *parent = nullptr);
    ~CubeCardsView() override;

    // Draws the selected kind again; the picture shown stays until the new one is there.
    void reload();

    // What the preview tile shows.
    enum class TileShows { picture, spinner, dash };
    TileShows tileShows() const;

    PreviewModel *preview() const { return m_preview; }
    LibraryList *list() const { return m_list; }
    QWidget *previewTile() const { return m_tile; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *descriptionLabel() const { return m_description; }
    QPushButton *redrawButton() const { return m_redraw; }
    QCheckBox *showSwitch() const { return m_switch; }
    StatusLabel *cubeStatus() const { return m_cubeStatus; }
    QPushButton *openButton() const { return m_open; }
    StatusLabel *fullLabel() const { return m_full; }
    // The selected kind's own settings.
    CardSettingsSections *settingsPane() const { return m_settingsPane; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    FormSection *buildHeader();
    void connectRequests();
    void showState();
    void showSettingsFor(Theme kind);
    void turnSwitch(bool on);

    const Actions m_actions;
    StateView<State> m_view;
    std::optional<Theme> m_shownKind; // the kind the preview was last drawn for
    PreviewModel *m_preview;
    LibraryList *m_list;
    QWidget *m_tile;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_description;
    QPushButton *m_redraw;
    QCheckBox *m_switch;
    QWidget *m_cubeRow;
    StatusLabel *m_cubeStatus;
    QPushButton *m_open;
    StatusLabel *m_full;
    QVBoxLayout *m_settingsSlot;
    CardSettingsSections *m_settingsPane = nullptr;
};
