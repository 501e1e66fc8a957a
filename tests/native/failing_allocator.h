#pragma once

// Makes every operator new of the calling thread throw std::bad_alloc until
// switched off, to see how code answers when memory runs out. Linked into one
// test program, whose operator new and delete it replaces.
void FailAllocationsOnThisThread(bool fail);
