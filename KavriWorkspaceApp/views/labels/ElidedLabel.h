#pragma once

#include <QWidget>

class QFontMetrics;

// One line of plain text, shortened when it does not fit; not selectable. Values and paths are
// cut in the middle; sentences after their last whole word that fits.
class ElidedLabel : public QWidget
{
    Q_OBJECT
public:
    enum class Cut { middle, atWord };

    explicit ElidedLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setCut(Cut cut);
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // `text` as it fits in `width`: whole, or its words up to the last one that fits with "…"
    // after it (only "…" when not even the first word fits); never part of a word.
    static QString elidedAtWord(const QString &text, const QFontMetrics &metrics, int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Cut m_cut = Cut::middle;
};
