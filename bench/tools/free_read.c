/* SPDX-License-Identifier: GPL-3.0-or-later
 * The read floor of the deep-scan benchmark: reads the byte ranges listed in
 * EXTENTS (one "offset length" a line, in order, as the free extents of a
 * volume) from IMAGE with large sequential preads into one buffer, and does
 * nothing with the bytes. What `dd` with skip/count per extent would do,
 * without a process per extent.
 * Usage: free_read IMAGE EXTENTS [READ_BYTES]   (default 2 MiB, the deep
 * scan's own read size); prints the bytes read. */
#define _FILE_OFFSET_BITS 64
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: free_read IMAGE EXTENTS [READ_BYTES]\n");
        return 2;
    }
    size_t chunk = argc > 3 ? strtoull(argv[3], NULL, 10) : (2u << 20);
    int fd = open(argv[1], O_RDONLY);
    FILE* list = fopen(argv[2], "r");
    char* buf = malloc(chunk);
    if (fd < 0 || !list || !buf || chunk == 0) {
        perror("free_read");
        return 1;
    }
    uint64_t off, len, total = 0;
    while (fscanf(list, "%" SCNu64 " %" SCNu64, &off, &len) == 2) {
        while (len > 0) {
            size_t want = len < chunk ? (size_t)len : chunk;
            ssize_t got = pread(fd, buf, want, (off_t)off);
            if (got <= 0) {
                fprintf(stderr, "free_read: read failed at %" PRIu64 "\n", off);
                return 1;
            }
            off += (uint64_t)got;
            len -= (uint64_t)got;
            total += (uint64_t)got;
        }
    }
    printf("%" PRIu64 "\n", total);
    return 0;
}
