/* The start-up floors of a whole `zephlo` process. This empty program is built twice: as a C
 * program (libc alone), and linked exactly as the host is, so that the loader maps and relocates
 * the platform library and the C++ runtime before main, as it does for every command. The
 * first, subtracted from min_reader, leaves what reading the file costs; the second is the least
 * any command of the host can take. */
int main(void) { return 0; }
