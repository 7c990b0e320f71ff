#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

// A collapsible section for longer explanations: only its title shows until the user opens
// it. The open state is the section's own and is not stored.
class DetailsDisclosure : public QWidget
{
    Q_OBJECT
public:
    explicit DetailsDisclosure(const QString &title, QWidget *parent = nullptr);

    // Adds a paragraph of selectable text.
    QLabel *addParagraph(const QString &text);
    // Adds any widget; it takes the section's secondary callout text style.
    void addWidget(QWidget *widget);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton *toggle() const { return m_toggle; }
    QWidget *content() const { return m_content; }

private:
    QToolButton *m_toggle;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
};
