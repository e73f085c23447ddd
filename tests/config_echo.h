// What the configuration reader echoes when tavi.ini holds none of its keys:
// each key reported missing, then its default. Shared by the reader's tests
// and the console's start-up transcript.
#pragma once

inline constexpr const char* DEFAULT_CONFIG_ECHO =
    "COULDN'T READ Directories.Fen_Directory - USING DEFAULT\n"
    "Directories.Fen_Directory  = \n"
    "COULDN'T READ Directories.Pgn_Directory - USING DEFAULT\n"
    "Directories.Pgn_Directory  = \n"
    "COULDN'T READ Directories.Book_Directory - USING DEFAULT\n"
    "Directories.Book_Directory = \n"
    "COULDN'T READ Directories.Epd_Directory - USING DEFAULT\n"
    "Directories.Epd_Directory  = \n"
    "COULDN'T READ Book.Use_Book - USING DEFAULT\n"
    "Book.Use_Book              = 0\n"
    "COULDN'T READ Book.Standard_Book_Name - USING DEFAULT\n"
    "Book.Standard_Book_Name    = std_open.bin\n"
    "COULDN'T READ General.Logging - USING DEFAULT\n"
    "General.Logging            = 1\n"
    "COULDN'T READ General.Resign - USING DEFAULT\n"
    "General.Resign             = 1\n"
    "COULDN'T READ Hash.Size - USING DEFAULT\n"
    "Hash.Size                  = 20000000\n"
    "COULDN'T READ PawnHash.Size - USING DEFAULT\n"
    "PawnHash.Size              = 4000000\n";
