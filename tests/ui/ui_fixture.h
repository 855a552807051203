// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the Qt tests: fixture images scanned into a main window, rows
// found by their MFT record, the manifests, actions found by name.
#pragma once

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <map>

#include "core/fixtures.h"
#include "core/manifest.h"
#include "ui/listview/result_list.h"
#include "ui/listview/result_model.h"
#include "ui/main/content_check.h"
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
    for (const auto& r : salvora::test::ReadManifest(image.toStdString()))
        rows[r.record] = {QString::fromStdString(r.name), QString::fromStdString(r.folder), r.size,
                          QByteArray::fromStdString(r.sha256)};
    return rows;
}

// The unpacked fixture tests/data/NAME.img.gz.
inline QString Image(const char* name) {
    return QString::fromStdString(salvora::test::UnpackedImage(std::string(name) + ".img.gz"));
}
inline QString Image(const QString& name) { return Image(name.toUtf8().constData()); }

inline QByteArray FileSha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Runs ShellScanMFT to its end and until the add timer has delivered every row.
inline bool Scan(frm_Main& w, const QString& source) {
    QSignalSpy done(&w, &frm_Main::ScanFinished);
    if (!w.ShellScanMFT(source)) return false;
    if (!done.wait(60000)) return false;
    auto* timer = w.findChild<QTimer*>(QStringLiteral("timAdd"));
    // The content check that follows a whole walk ends too (panel 1 then
    // says how the scan ended again).
    return QTest::qWaitFor([&] { return !timer->isActive() && !w.Content().Running(); }, 30000);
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
