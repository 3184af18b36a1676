(progn (open "help_eof.txt" f "w") (format f "0MBEGIN-ENTRY-MAIN%nThe main menu.%nEND-ENTRY%n1IBEGIN-ENTRY-LEAF%nA leaf.%nEND-ENTRY%n") (close f))
(help-path "help_eof.txt")
(help)
leaf