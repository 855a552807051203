#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the table kGbkDoubleByte of ansi_text.cpp: every code point of the
# Basic Multilingual Plane that code page 936 encodes in two bytes, merged
# into ranges. The mapping is glibc's CP936 (the Windows form of GBK, which
# also encodes the euro sign as the single byte 0x80).
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/gen.c" <<'SRC'
#include <iconv.h>
#include <stdio.h>
int main(void) {
    iconv_t cd = iconv_open("CP936", "UTF-32LE");
    unsigned start = 0;
    int open = 0;
    for (unsigned cp = 0x80; cp <= 0x10000; ++cp) {
        int two = 0;
        if (cp < 0x10000 && (cp < 0xD800 || cp > 0xDFFF)) {
            unsigned in = cp;
            char out[8], *ip = (char *)&in, *op = out;
            size_t il = 4, ol = sizeof out;
            iconv(cd, NULL, NULL, NULL, NULL);
            two = iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && sizeof out - ol == 2;
        }
        if (two && !open) start = cp, open = 1;
        if (!two && open) printf("    {0x%04X, 0x%04X},\n", start, cp - 1), open = 0;
    }
    return 0;
}
SRC
cc -O2 -o "$tmp/gen" "$tmp/gen.c"
"$tmp/gen"
