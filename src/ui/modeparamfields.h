// The set-point fields of the control panels: for every page of the control panel, its editors
// with the settings keys they are sent and filled under, their types, defaults and display
// formats, and the mode ids of the page; and the reading of such fields into the parameter map a
// control mode takes (IMotorCtl::start / update) and their filling from the settings. The form of
// the control panel is laid out from the same table; the two-motor panel reads its own fields
// through the same functions.
//
// A field of a page with a loop box has a key for each state of the box: the first-column editors
// one under each, the second column and the wait times only one for the looping mode. Reading
// refuses, with a message naming the field, text that is not a number of the field's type, and
// then (readParams) a value the control mode would refuse (modeinputs.h: not finite, beyond its
// object, a negative value for an unsigned object, a ramp of 0): nothing half-read and nothing the
// mode would refuse is ever stored or sent.
//
// Threads: GUI thread (the fields are widgets). The tables are immutable.
#pragma once

#include <QString>
#include <QVariant>
#include <vector>

class ISettings;
class QObject;

namespace modeparams {

enum class ValueType {
    Float,      // line edit, sent as float: a rate, limit or time the program plans with itself
    Double,     // line edit, sent as double: a value that goes to an integer object of the joint,
                // which the mode keeps as typed (every integer of a 32-bit object unchanged)
    Int,        // line edit, sent as int (base 10, the whole text)
    Bool,       // check box
    Strategy,   // button group: the checked button's id as int; not filled
    LoopCount,  // spin box value as int, or 0 without a widget; not filled
};

// Where the control panel's form puts the field's editor.
enum class Place {
    Row,     // a row of its own: label, editor, unit (a check box carries the label itself)
    Beside,  // the second column of the row of the editor named like it without "_2"
    Right,   // the right-hand column of the plan pages
    Top,     // the first row, after the loop box (the wait times)
    None,    // no editor of the form (the strategy group, the constant loop count)
};

struct Field {
    const char* widget;       // object name; nullptr: none (the constant loop count)
    const char* label;        // the row's label (for messages too), context "ControlWidget"
    const char* unit;         // unit label or nullptr
    const QString* keyClear;  // key with the loop box clear (or without one); nullptr: none
    const QString* keyLoop;   // key with the loop box checked; nullptr: none
    ValueType type;
    double defaultValue;
    // The display format and precision, as QString::number takes them, where that text reads back
    // as the value; otherwise the fewest digits that do.
    char format;
    int precision;
    Place place;
};

struct Page {
    const char* name;                // the stacked widget's page
    const char* comboText;           // the mode combo's entry, context "ControlWidget"
    const char* loopBox;             // nullptr: the page has none
    const char* loopBoxText;         // its text
    const QString* loopKey;          // where the box is stored (bool)
    int modeClear;                   // mode id with the box clear (or without one)
    int modeLoop;                    // mode id with the box checked, -1 without a box
    const char* strategyGroup;       // the plan pages' button group, else nullptr
    const char* strategyButtons[2];  // its buttons, ids 0 (trapezoid) and 1 (sine)
    std::vector<Field> fields;
};

constexpr int kPageCount = 8;

// The control panel's pages by index (the combo's and the stacked widget's).
const std::vector<Page>& pages();

// The page index showing the mode id, -1 for none.
int pageOfMode(int modeId);
// The mode id of page index with its loop box in that state; -1 for an index outside the pages.
int modeOfPage(int page, bool loopChecked);

// Reads the fields below root that belong to the looping mode (loop true) or to the other one
// into params under their keys. False, with a translated message in problem and params in an
// unspecified state, at the first field refused.
bool readFields(const QObject& root, const std::vector<Field>& fields, bool loop,
                QVariantMap* params, QString* problem);

// readFields, then the mode's own check of what was read (modeinputs::accepts, without the
// joint's impedance limits, which only the mode reads): false with its message naming the field.
bool readParams(const QObject& root, const std::vector<Field>& fields, int modeId, bool loop,
                QVariantMap* params, QString* problem);

// Fills the fields below root from settings: the first columns from the keys of the looping
// mode when loop is true, the second columns and wait times always from theirs; each key that is
// absent gives the field's default. Each field shows a text that reads back as the stored value
// (Field::format). Strategy and loop-count fields are left alone.
void fillFields(QObject& root, const std::vector<Field>& fields, bool loop,
                const ISettings& settings);

}  // namespace modeparams
