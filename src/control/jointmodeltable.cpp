/*
 * Holds the factory torque data of each joint model and gear ratio as a compiled-in row list. The
 * list is turned into a nested map on the first call of table(). modelOf finds a device's model as
 * the first search-list name its device name contains, so suffixed names are tried before their
 * base names. The function-local statics are built once, even if the first callers arrive
 * concurrently.
 */
#include "jointmodeltable.h"

namespace jointmodels {

namespace {

struct Row {
    const char* model;
    int gearRatio;
    TorqueParams torque;
};

// One row per model and gear ratio, so a model has as many rows as it has ratios; if a (model,
// ratio) pair were repeated, the later row would win because QMap::insert replaces.
constexpr Row kRows[] = {
    {"RL05", 6, {200, 600, 2000, 1000}},     {"RL08", 36, {1000, 330, 2000, 1000}},
    {"RL11", 36, {6600, 1000, 2000, 1000}},  {"RL11L", 36, {12000, 1000, 2000, 1000}},
    {"RJ08", 36, {800, 510, 3000, 1000}},    {"RJ08", 51, {1000, 510, 3000, 1000}},
    {"RJ08", 81, {1200, 510, 3000, 1000}},   {"RJ08", 101, {1600, 510, 3000, 1000}},
    {"RJ08D", 36, {800, 510, 3000, 1000}},   {"RJ08D", 51, {1000, 510, 3000, 1000}},
    {"RJ08D", 81, {1200, 510, 3000, 1000}},  {"RJ08D", 101, {1600, 510, 3000, 1000}},
    {"RJ08M", 36, {800, 510, 3000, 1000}},   {"RJ08M", 51, {1000, 510, 3000, 1000}},
    {"RJ08M", 81, {1200, 510, 3000, 1000}},  {"RJ08M", 101, {1600, 510, 3000, 1000}},
    {"RJ11", 36, {6600, 1000, 2000, 1000}},  {"RJ11", 51, {6600, 1000, 2000, 1000}},
    {"RJ11", 101, {7600, 1200, 2000, 1000}}, {"RJ11D", 36, {6600, 1000, 2000, 1000}},
    {"RJ11D", 51, {6600, 1000, 2000, 1000}}, {"RJ11D", 101, {7600, 1200, 1650, 1000}},
    {"RJ14", 36, {10000, 330, 3000, 1000}},  {"RJ14", 51, {12000, 330, 3000, 1000}},
    {"RJ14", 101, {14000, 330, 2400, 1000}}, {"RJ17", 51, {30000, 680, 1800, 1000}},
    {"RJ17", 101, {38000, 680, 1800, 1000}}, {"RJ20", 51, {23180, 350, 2000, 1000}},
    {"RJ20", 81, {36800, 350, 2000, 1000}},  {"RJ20", 101, {46000, 350, 2000, 1000}},
    {"RJ20", 121, {55000, 350, 2000, 1000}}, {"RJ25", 51, {38000, 575, 2000, 1000}},
    {"RJ25", 81, {60000, 575, 2000, 1000}},  {"RJ25", 101, {75000, 575, 2000, 1000}},
    {"RJ25", 121, {90000, 575, 2000, 1000}},
};

}  // namespace

const QMap<QString, QMap<int, TorqueParams>>& table() {
    static const QMap<QString, QMap<int, TorqueParams>> models = [] {
        QMap<QString, QMap<int, TorqueParams>> m;
        // operator[] creates a model's inner map on its first row, and later rows add their ratios
        // to it; for example, the four RJ08 rows give RJ08 -> {36, 51, 81, 101}.
        for (const Row& row : kRows) m[QLatin1String(row.model)].insert(row.gearRatio, row.torque);
        return m;
    }();
    return models;
}

const QStringList& searchList() {
    // The order matters: RL11L comes before RL11, and RJ08D, RJ08M and RJ11D come before RJ08 and
    // RJ11; if "RJ08" were tried first, a name containing "RJ08D" would already match it.
    static const QStringList names{"RL11L", "RJ08D", "RJ08M", "RJ11D", "RL05", "RL08", "RL11",
                                   "RJ08",  "RJ11",  "RJ14",  "RJ17",  "RJ20", "RJ25"};
    return names;
}

QString modelOf(const QString& deviceName) {
    for (const QString& name : searchList()) {
        // The match is case-sensitive, so "rj08" matches nothing and the result is an empty
        // string.
        if (deviceName.contains(name, Qt::CaseSensitive)) return name;
    }
    return QString();
}

}  // namespace jointmodels
