#pragma once

#include "window/HelpTopic.h"

#include <QList>
#include <QString>

// One entry of a help topic, in the order the Help window shows them.
struct HelpItem {
    enum class Kind {
        text,      // a paragraph
        heading,   // in the headline font
        step,      // a HelpStep: symbol, title, text
        attention, // a status label of the attention kind
        note,      // a paragraph in the secondary colour
    };
    Kind kind = Kind::text;
    QString text;
    QString title;  // steps only
    QString symbol; // steps only

    friend bool operator==(const HelpItem &, const HelpItem &) = default;
};

// The whole of the built-in help: the three topics' texts.
namespace HelpContent {
QList<HelpItem> connectingHelp();
QList<HelpItem> debugBridgeHelp();
QList<HelpItem> onTheBarHelp();
QList<HelpItem> items(HelpTopic topic);
} // namespace HelpContent
