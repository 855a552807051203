// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the recovery and preview tests: the fixture image scanned into a
// main window, rows found by their MFT record, and the manifest's hashes.
#pragma once

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <map>

#include "core/fixtures.h"
#include "ui/listview/result_model.h"
#include "ui/main/frm_main.h"

namespace salvora::ui::test {

struct ManifestRow {
    QString name, folder;
    quint64 size = 0;
    QByteArray sha256;
};

// record -> row of tests/data/NAME.manifest.tsv
inline std::map<quint64, ManifestRow> ReadManifest(const QString& image) {
    std::map<quint64, ManifestRow> rows;
    QFile f(QStringLiteral(SALVORA_TEST_DATA_DIR "/") + image + QStringLiteral(".manifest.tsv"));
    if (!f.open(QIODevice::ReadOnly)) return rows;
    f.readLine();  // header
    while (!f.atEnd()) {
        const QStringList cells = QString::fromUtf8(f.readLine()).chopped(1).split(u'\t');
        if (cells.size() < 5) continue;
        rows[cells[0].toULongLong()] = {cells[1], cells[2], cells[3].toULongLong(), cells[4].toLatin1()};
    }
    return rows;
}

inline QString Image(const char* name) {
    return QString::fromStdString(salvora::test::UnpackedImage(std::string(name) + ".img.gz"));
}

inline QByteArray FileSha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Runs a scan to its end and until every row is in the list.
inline bool Scan(frm_Main& w, const QString& source) {
    QSignalSpy done(&w, &frm_Main::ScanFinished);
    if (!w.ShellScanMFT(source)) return false;
    if (!done.wait(60000)) return false;
    auto* timer = w.findChild<QTimer*>(QStringLiteral("timAdd"));
    return QTest::qWaitFor([&] { return !timer->isActive(); }, 5000);
}

inline int RowOfRecord(const frm_Main& w, quint64 record) {
    for (int row = 0; row < w.Model()->rowCount(); ++row)
        if (w.Model()->Info(row).RecordNumber == record) return row;
    return -1;
}

// Makes `row` the current row, as a click does.
inline void MakeCurrent(frm_Main& w, int row, QItemSelectionModel::SelectionFlags how =
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows) {
    w.List()->selectionModel()->setCurrentIndex(w.Model()->index(row, 0), how);
}

inline QAction* Action(QWidget& w, const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name)); }

inline QAction* RecoveryTo(QWidget& w, int index) {
    for (QAction* a : w.findChildren<QAction*>(QStringLiteral("mnuRecoveryTo")))
        if (a->property("Index").toInt() == index) return a;
    return nullptr;
}

}  // namespace salvora::ui::test
