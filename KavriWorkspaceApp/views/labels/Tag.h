#pragma once

#include "views/labels/StatusKind.h"

#include <QWidget>

// A short text on a capsule tinted with its kind's colour.
class Tag : public QWidget
{
    Q_OBJECT
public:
    Tag(const QString &text, StatusKind kind, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    StatusKind kind() const { return m_kind; }
    void setKind(StatusKind kind);

    // The capsule's fill: the kind's colour at the kind's tint opacity.
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    StatusKind m_kind;
};
