// Two calls of the library that are not exported and that the library itself does not use: the
// erase of a node's application area and the write of one chunk of an image at a byte offset,
// each a step of the upgrade run on its own. Same results as the exports (0, 2 device index
// without an entry, 100 failure); any thread but the receive thread of the same index.
#pragma once

// Erase for an image of size bytes; waits timeoutMs for the boot loader's confirmation.
int upgrade_erase(int devIndex, unsigned nodeId, unsigned size, int timeoutMs);
// One chunk (1 to 1024 bytes) at offset: prepare, data frames paced by frameDelayUs, checksum;
// each confirmation awaited timeoutMs.
int upgrade_write(int devIndex, unsigned nodeId, unsigned offset, unsigned char* data, unsigned len,
                  int frameDelayUs, int timeoutMs);
