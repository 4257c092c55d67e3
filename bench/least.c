/* The least-cost program of the compared work: the floor without a working copy. */
/*
 * Usage: least STEP, as floor. It writes the same final files with the same syncs as the
 * floor and the program (the database; the working copy "test1.txt", empty, as a session
 * leaves it) but never fills the working copy, keeps nothing beyond what it writes and prints
 * nothing. A program that shows its records and keeps a copy of a change in progress can only
 * cost more.
 */
#define NO_WORKING_COPY 1
#include "floor.c"
