// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filetype/signature_table.h"

#include "core/text/ansi_text.h"

namespace salvora {
namespace {

// Extensions (one, or several joined by commas), the signature as upper-case
// hex of the file's first bytes, and the description, which runs to the end of
// the line (lines 1 and 13 end in a space of their own). The order counts:
// the first matching line wins. This stands in for the Windows program's
// resource "CUSTOM" 101, whose 1,576 bytes of GBK text it holds as UTF-8.
constexpr char kTable[] =
    "avi 41564920 Microsoft Audio Video Interleave电影格式 \r\n"
    "bmp 424D Windows或OS/2位图文件\r\n"
    "cab 49536328 Microsoft压缩档案文件\r\n"
    "cad 41433130 Softdek的Drafix CAD文件\r\n"
    "chm 4954534603000000 编译过的HTML帮助文件\r\n"
    "cur 00000200 Windows光标文件\r\n"
    "doc,xls,ppt D0CF11E0A1B11AE1 Microsoft Office文档\r\n"
    "eml 44656C69766572792D646174653A Microsoft Outlook Express邮件消息文件\r\n"
    "flv 464C560105000000 Flash视频文件\r\n"
    "gho FEEF0104 Norton 克隆磁盘映像\r\n"
    "gif 47494638 互换格式图像文件\r\n"
    "hlp 3F5F0300 Windows帮助文件\r\n"
    "html 3C68746D6C3E HTML超文本文档 \r\n"
    "ico 00000100 Windows图标文件\r\n"
    "jar 5F27A889 Java档案文件\r\n"
    "jpg FFD8FF JPEG联合图像专家组图形文件\r\n"
    "lnk 4C000000011402 Windows快捷方式\r\n"
    "mdb 5374616E64617264204A Microsoft Access文档\r\n"
    "mid 4D546864 MIDI音乐文件\r\n"
    "mkv 1A45DFA3 Matroska视频文件\r\n"
    "mov 6D6F6F76 QuickTime for Windows电影\r\n"
    "mp4 0000002066747970 MPEG-4视频\r\n"
    "mpg 000001B3 mpg视频\r\n"
    "mpg 000001BA mpg视频\r\n"
    "obj 4C01 对象文件\r\n"
    "pdf 255044462D312E Adobe Acrobat 可导出文档格式文件\r\n"
    "png 89504E47 便携网络图形\r\n"
    "psd 38425053 Adobe photoshop位图文件\r\n"
    "pst 2142444E Microsoft Outlook个人文件夹文件\r\n"
    "pwl E3828596 Windows 95/98密码文件\r\n"
    "ram 2E7261FD RealAudio元文件\r\n"
    "rar 52617221 WinRAR压缩文件\r\n"
    "reg 5245474544495434 注册表脚本文件\r\n"
    "reg FFFE570069006E00 注册表脚本文件\r\n"
    "rm,rmvb 2E524D46 RealAudio视频文件\r\n"
    "rtf 7B5C727466 Rich Text写字板文档\r\n"
    "swf 435753 Shockwave Flash动画\r\n"
    "swf 465753 Shockwave Flash动画\r\n"
    "tiff 49492A00 标签图像文件格式\r\n"
    "wav,riff 52494646 Windows波形声音文件\r\n"
    "wma,asf 3026B2758E66CF11 Microsoft 音频文件\r\n"
    "wpd FF575043 WordPerfect文档或演示\r\n"
    "xml 3C3F786D6C 可扩展标记语言\r\n"
    "zip 504B0304 zip压缩文件\0\0\0";

}  // namespace

std::string_view SignatureTableText() {
    // sizeof counts the literal's own closing NUL, which is not stored text.
    return std::string_view(kTable, sizeof kTable - 1);
}

SignatureLines LoadSignatureTable() {
    SignatureLines lines;
    std::string_view text = SignatureTableText();
    for (;;) {
        const size_t end = text.find("\r\n");
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 2);
    }
    return lines;
}

SignatureLine SplitSignatureLine(std::string_view line) {
    SignatureLine parts;
    const size_t first = line.find(' ');
    parts.Extensions = line.substr(0, first);
    if (first == std::string_view::npos) return parts;
    const std::string_view rest = line.substr(first + 1);
    const size_t second = rest.find(' ');
    parts.Signature = rest.substr(0, second);
    if (second != std::string_view::npos) parts.Description = TrimNull(rest.substr(second + 1));
    return parts;
}

}  // namespace salvora
