// Placeholder.cpp - keeps the library target valid until its first real source lands.
