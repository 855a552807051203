// SPDX-License-Identifier: GPL-3.0-or-later
// List tools figure: the find bar's search, sorting, the copy texts, the
// filter, the folder tree and clearing the list, over a result list of N rows
// (default 1000000) in 5000 folders, offscreen. Reports the time each step
// holds the UI thread.
//
//   list_tools_bench [--files N]
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTreeView>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <string>

#include "core/platform/platform.h"
#include "ui/listview/find_name.h"
#include "ui/listview/folder_model.h"
#include "ui/listview/lvw.h"
#include "ui/listview/result_list.h"
#include "ui/listview/result_model.h"

using namespace salvora;
using namespace salvora::ui;

namespace {

const char* const kWords[] = {"report", "Photo", "invoice", "backup", "notes", "会议纪要", "照片", "Draft", "scan"};
const char* const kExts[] = {".txt", ".JPG", ".pdf", ".doc", ".bin", ".png", ".xls", ".gz"};

// CPU time of the calling thread: what the UI thread itself spent, without
// the time other processes held the processor.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <typename F>
void Time(const char* what, F&& step) {
    QElapsedTimer t;
    t.start();
    const double cpu = ThreadCpuMs();
    const auto result = step();
    std::printf("%-54s %8.1f ms  %8.1f ms CPU  (%s)\n", what, t.nsecsElapsed() / 1e6, ThreadCpuMs() - cpu,
                std::to_string(result).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    platform::PreferLargeMemoryPages(argv);  // as the program does
    QApplication app(argc, argv);
    size_t files = 1000000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--files") == 0) files = std::stoull(argv[i + 1]);

    FileTypeCache types;
    ResultModel model(types);
    // 50 top folders of 100 each: a volume's folders are shared by many files.
    std::vector<FolderRef> folders;
    const FolderRef root = FolderRef::Root();
    for (int a = 0; a < 50; ++a) {
        const FolderRef top = root.Child("dir" + std::to_string(a));
        for (int b = 0; b < 100; ++b) folders.push_back(top.Child("sub" + std::to_string(b)));
    }
    std::vector<DeletedFileInfo> batch;
    uint64_t seed = 12345;
    for (size_t i = 0; i < files; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        DeletedFileInfo f;
        f.FileName = std::string(kWords[(seed >> 33) % 9]) + "_" + std::to_string(seed % 100000) + kExts[(seed >> 40) % 8];
        f.Size = (seed >> 20) % 10000000;
        f.RecordNumber = 16 + i;
        f.MftCluster = (16 + i) / 4;
        f.CreationTime = 130000000000000000ULL + (seed >> 10) % 10000000000000ULL;
        f.ModificationTime = f.CreationTime;
        f.Folder = folders[(seed >> 45) % folders.size()];
        batch.push_back(std::move(f));
        if (batch.size() == 100000) model.Append(std::move(batch)), batch.clear();
    }
    model.Append(std::move(batch));
    std::printf("%d rows\n", model.rowCount());

    ResultList view;  // the main window's list
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);

    Time("find, no name matches (whole list)", [&] { return FindNameRow(model, QStringLiteral("zzzq"), 0); });
    Time("find, Chinese text, no match", [&] { return FindNameRow(model, QStringLiteral("报告"), 0); });
    Time("find, typing \"scan_9999\" letter by letter", [&] {
        int row = 0;
        const QString text = QStringLiteral("scan_9999");
        for (qsizetype n = 1; n <= text.size(); ++n) row = FindNameRow(model, text.left(n), 0);
        return row;
    });
    Time("find next through all \"photo_1234\"", [&] {
        int count = 0;
        for (int row = FindNameRow(model, QStringLiteral("photo_1234"), 0); row >= 0;
             row = FindNameRow(model, QStringLiteral("photo_1234"), row + 1))
            ++count;
        return count;
    });
    Time("sort by size (target <= 200 ms)", [&] { model.sort(ColSize, Qt::DescendingOrder); return 0; });
    Time("sort by modification time (target <= 200 ms)", [&] { model.sort(ColModified, Qt::AscendingOrder); return 0; });
    Time("sort by type", [&] { model.sort(ColType, Qt::AscendingOrder); return 0; });
    Time("sort by name (locale collation, target <= 1000 ms)", [&] { model.sort(ColName, Qt::AscendingOrder); return 0; });
    view.selectAll();
    Time("sort by record, all rows selected", [&] { model.sort(ColRecord, Qt::DescendingOrder); return 0; });
    Time("copy rows text, all selected (target <= 2000 ms)", [&] { return GetLvwText(&view, 30, false, false).size(); });

    // Changing a filter: the rows shown afterwards.
    auto filtered = [&](const FileFilter& f) {
        model.SetFilter(f);
        return model.rowCount();
    };
    FileFilter f;
    f.name = "*photo*";
    Time("filter: name pattern *photo*", [&] { return filtered(f); });
    f = {};
    f.type = TypeGroup::Image;
    Time("filter: type group 图片", [&] { return filtered(f); });
    f = {};
    f.minSize = 1000000;
    f.maxSize = 2000000;
    Time("filter: size range", [&] { return filtered(f); });
    f = {};
    f.path = "/dir1*";
    Time("filter: path pattern /dir1*", [&] { return filtered(f); });
    Time("filter: off again", [&] { return filtered({}); });
    Time("folder tree built over every row", [&] {
        FolderModel tree(model);
        tree.Rebuild();
        return tree.rowCount(tree.index(0, 0));
    });
    // Clear, as the window's command does it: every row selected, the
    // folder tree shown beside the list.
    FolderModel tree(model);
    tree.Rebuild();
    QTreeView treeView;
    treeView.setModel(&tree);
    treeView.expandAll();
    view.selectAll();
    Time("clear the list, all rows selected (target <= 100 ms)", [&] {
        model.ClearRows();
        return model.rowCount();
    });
    return 0;
}
