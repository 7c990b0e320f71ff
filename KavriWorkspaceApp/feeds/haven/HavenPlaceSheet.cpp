#include "feeds/haven/HavenPlaceSheet.h"

#include "core/SymbolName.h"
#include "design/SymbolIcons.h"
#include "feeds/haven/HavenPlaceSearch.h"
#include "views/labels/Footnote.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The sliders hold hundredths of a kilometre.
constexpr int kSliderScale = 100;
constexpr int kShownResults = 5;

QLabel *sheetCallout(const QString &text, bool secondary)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    return label;
}

QWidget *sheetGroup(std::initializer_list<QWidget *> items, int spacing)
{
    auto *group = new QWidget;
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items)
        layout->addWidget(item);
    return group;
}

QLabel *sheetSwatch(const QColor &color, bool filled)
{
    QPixmap square(12, 12);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
    painter.drawRect(QRectF(1, 1, 10, 10));
    painter.end();
    auto *label = new QLabel;
    label->setPixmap(square);
    return label;
}
} // namespace

HavenPlaceSheet::HavenPlaceSheet(const HavenPlace &place, bool isNew, const QSet<QString> &takenIDs,
                                 std::function<void(const HavenPlace &)> onSave, Seams seams, QWidget *parent)
    : QDialog(parent)
    , m_editor(place, isNew, takenIDs)
    , m_onSave(std::move(onSave))
    , m_search(new HavenPlaceSearch(seams.searchBase, this))
    , m_title(new QLabel)
    , m_query(new QLineEdit)
    , m_searchButton(new QToolButton)
    , m_note(sheetCallout(QString(), true))
    , m_resultList(new QVBoxLayout)
    , m_name(new QLineEdit)
    , m_kinds(new QButtonGroup(this))
    , m_terminal(new QPushButton(QStringLiteral("Inland terminal")))
    , m_port(new QPushButton(QStringLiteral("Sea port")))
    , m_length(new QSpinBox)
    , m_areaLabel(sheetCallout(QString(), false))
    , m_areaSlider(new QSlider(Qt::Horizontal))
    , m_approachLabel(sheetCallout(QString(), false))
    , m_approachSlider(new QSlider(Qt::Horizontal))
    , m_words(new QLineEdit)
    , m_map(new PlaceMap(seams.map))
    , m_hint(new QLabel(QStringLiteral("Search for a place, or click on the map"), m_map))
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_save(new QPushButton(isNew ? QStringLiteral("Add") : QStringLiteral("Save")))
{
    setObjectName(QStringLiteral("havenPlaceSheet"));
    setWindowTitle(isNew ? QStringLiteral("Add a place") : QStringLiteral("Edit Place"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);

    // The form column.
    auto *form = new QWidget;
    form->setFixedWidth(300);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(12);
    m_query->setPlaceholderText(QStringLiteral("A port, terminal or town"));
    m_query->setObjectName(QStringLiteral("placeQuery"));
    m_searchButton->setIcon(SymbolIcons::icon(u"magnifyingglass"_symbol));
    m_searchButton->setToolTip(QStringLiteral("Search"));
    m_searchButton->setAccessibleName(QStringLiteral("Search"));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->addWidget(m_query, 1);
    searchRow->addWidget(m_searchButton);
    auto *searchRowWidget = new QWidget;
    searchRowWidget->setLayout(searchRow);
    auto *results = new QWidget;
    m_resultList->setContentsMargins(0, 0, 0, 0);
    m_resultList->setSpacing(2);
    results->setLayout(m_resultList);
    formLayout->addWidget(sheetGroup({sheetCallout(QStringLiteral("Find"), true), searchRowWidget, m_note, results}, 4));
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    formLayout->addWidget(divider);
    m_name->setPlaceholderText(QStringLiteral("Name on the bar"));
    m_name->setObjectName(QStringLiteral("placeName"));
    formLayout->addWidget(m_name);
    auto *kinds = new QHBoxLayout;
    kinds->setContentsMargins(0, 0, 0, 0);
    kinds->setSpacing(0);
    for (QPushButton *segment : {m_terminal, m_port}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        m_kinds->addButton(segment);
        kinds->addWidget(segment);
    }
    m_kinds->setExclusive(true);
    auto *kindsWidget = new QWidget;
    kindsWidget->setLayout(kinds);
    kindsWidget->setAccessibleName(QStringLiteral("Kind"));
    formLayout->addWidget(kindsWidget);
    m_length->setRange(HavenPlaceEditor::lengthMin, HavenPlaceEditor::lengthMax);
    m_length->setSingleStep(HavenPlaceEditor::lengthStep);
    m_length->setPrefix(QStringLiteral("Ships from "));
    m_length->setSuffix(QStringLiteral(" m"));
    formLayout->addWidget(m_length);
    m_areaSlider->setRange(int(HavenPlaceEditor::areaMin * kSliderScale), int(HavenPlaceEditor::areaMax * kSliderScale));
    m_approachSlider->setRange(int(HavenPlaceEditor::approachMin * kSliderScale), int(HavenPlaceEditor::approachMax * kSliderScale));
    formLayout->addWidget(sheetGroup({m_areaLabel, m_areaSlider, sheetCallout(QStringLiteral("Ships lying still in here count as alongside."), true)}, 2));
    formLayout->addWidget(sheetGroup(
        {m_approachLabel, m_approachSlider, sheetCallout(QStringLiteral("Moving ships in here that close in count as on their way."), true)}, 2));
    m_words->setPlaceholderText(QStringLiteral("Destination words, e.g. NIJMEGEN, NLNIJ"));
    formLayout->addWidget(sheetGroup(
        {m_words, sheetCallout(QStringLiteral("A moving ship whose AIS destination contains one of these is on its way, even before it closes in."), true)},
        2));
    formLayout->addStretch(1);

    // The map column.
    m_map->setFixedSize(440, 340);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setContentsMargins(8, 8, 8, 8);
    m_hint->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 215); border-radius: 6px; color: #222;"));
    m_hint->adjustSize();
    m_hint->move((440 - m_hint->width()) / 2, (340 - m_hint->height()) / 2);
    auto *legend = new QHBoxLayout;
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(4);
    legend->addWidget(sheetSwatch(PlaceMap::areaColor(), true));
    legend->addWidget(sheetCallout(QStringLiteral("area: alongside"), false));
    legend->addSpacing(14);
    legend->addWidget(sheetSwatch(PlaceMap::approachColor(), false));
    legend->addWidget(sheetCallout(QStringLiteral("approach: on its way"), false));
    legend->addStretch(1);
    auto *legendWidget = new QWidget;
    legendWidget->setLayout(legend);
    auto *mapColumn = sheetGroup({m_map, legendWidget, sheetCallout(QStringLiteral("Click on the map to move the place there."), true)}, 6);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(18);
    columns->addWidget(form, 0, Qt::AlignTop);
    columns->addWidget(mapColumn, 0, Qt::AlignTop);
    layout->addLayout(columns);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    m_cancel->setAutoDefault(false);
    m_save->setDefault(true);
    layout->addLayout(buttons);

    // Return in the search field searches; it must not reach the dialog's Save.
    m_query->installEventFilter(this);
    connect(m_query, &QLineEdit::textChanged, this, &HavenPlaceSheet::refresh);
    connect(m_searchButton, &QToolButton::clicked, this, &HavenPlaceSheet::search);
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_editor.setName(text);
        refresh();
    });
    connect(m_kinds, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *button) {
        m_editor.setKind(button == m_port ? QStringLiteral("port") : QStringLiteral("terminal"));
        refresh();
    });
    connect(m_length, &QSpinBox::valueChanged, this, [this](int metres) {
        if (!m_quiet)
            m_editor.setMinLength(metres);
    });
    // Only the user's moves count: a stored 24.02 km area stays 24.02 until the slider moves.
    connect(m_areaSlider, &QSlider::valueChanged, this, [this](int value) {
        if (m_quiet)
            return;
        m_editor.moveArea(double(value) / kSliderScale);
        refresh();
    });
    connect(m_approachSlider, &QSlider::valueChanged, this, [this](int value) {
        if (m_quiet)
            return;
        m_editor.moveApproach(double(value) / kSliderScale);
        refresh();
    });
    connect(m_words, &QLineEdit::textEdited, this, [this](const QString &text) { m_editor.setWords(text); });
    connect(m_map, &PlaceMap::clicked, this, [this](double lat, double lon) {
        m_editor.click(lat, lon);
        refresh();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_editor.canSave())
            return;
        if (m_onSave)
            m_onSave(m_editor.finished());
        accept();
    });

    m_name->setText(m_editor.place().name);
    m_words->setText(m_editor.words());
    refresh();
}

HavenPlaceSheet::~HavenPlaceSheet() = default;

bool HavenPlaceSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_query && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            search();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void HavenPlaceSheet::refresh()
{
    m_quiet = true;
    m_title->setText(m_editor.title());
    m_searchButton->setEnabled(!m_query->text().trimmed().isEmpty() && !m_searching);
    m_note->setVisible(!m_note->text().isEmpty());
    const bool port = m_editor.place().isPort();
    m_port->setChecked(port);
    m_terminal->setChecked(!port);
    m_length->setVisible(port);
    m_length->setValue(int(m_editor.minLength()));
    if (m_name->text() != m_editor.place().name)
        m_name->setText(m_editor.place().name);
    if (m_words->text() != m_editor.words())
        m_words->setText(m_editor.words());
    showSizes();
    m_map->setBoxes(m_editor.place().area, m_editor.place().approach, m_editor.frameToken());
    m_hint->setVisible(!m_editor.centre());
    m_save->setEnabled(m_editor.canSave());
    m_quiet = false;
}

void HavenPlaceSheet::showSizes()
{
    m_areaLabel->setText(QStringLiteral("Area: ") + HavenPlaceEditor::km(m_editor.areaKm()) + QStringLiteral(" around the place"));
    m_approachLabel->setText(QStringLiteral("Approach: ") + HavenPlaceEditor::km(m_editor.approachKm()) + QStringLiteral(" around the place"));
    m_areaSlider->setValue(int(std::lround(m_editor.areaKm() * kSliderScale)));
    m_approachSlider->setValue(int(std::lround(m_editor.approachKm() * kSliderScale)));
}

void HavenPlaceSheet::showResults()
{
    qDeleteAll(m_resultRows);
    m_resultRows.clear();
    for (int i = 0; i < m_results.size() && i < kShownResults; ++i) {
        const PlaceResult &result = m_results.at(i);
        auto *row = new QPushButton((result.name.isEmpty() ? QStringLiteral("Place") : result.name) + QLatin1Char('\n')
                                    + HavenPlaceEditor::address(result));
        row->setFlat(true);
        row->setAutoDefault(false);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 4px;"));
        connect(row, &QPushButton::clicked, this, [this, i] { pick(i); });
        m_resultList->addWidget(row);
        m_resultRows.append(row);
    }
}

void HavenPlaceSheet::search()
{
    const QString query = m_query->text().trimmed();
    if (query.isEmpty())
        return;
    m_searching = true;
    m_note->clear();
    refresh();
    std::optional<HavenPlaceSearch::Centre> centre;
    if (m_editor.centre())
        centre = HavenPlaceSearch::Centre{m_editor.centre()->lat, m_editor.centre()->lon};
    const QPointer<HavenPlaceSheet> self(this);
    [](QPointer<HavenPlaceSheet> self, HavenPlaceSearch *search, QString query, std::optional<HavenPlaceSearch::Centre> centre) -> QCoro::Task<> {
        auto asking = search->search(query, centre);
        const std::optional<QList<PlaceResult>> found = co_await std::move(asking);
        if (!self)
            co_return;
        self->m_results = found.value_or(QList<PlaceResult>());
        if (self->m_results.isEmpty())
            self->m_note->setText(QStringLiteral("Nothing found."));
        self->m_searching = false;
        self->showResults();
        self->refresh();
    }(self, m_search, query, centre);
}

void HavenPlaceSheet::pick(int index)
{
    if (index < 0 || index >= m_results.size())
        return;
    m_editor.pick(m_results.at(index));
    m_results.clear();
    showResults();
    m_query->clear();
    refresh();
}
