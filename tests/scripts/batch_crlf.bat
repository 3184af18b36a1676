(batch "batch_crlf.txt")
(batch* "batch_crlf.txt")
(+ 3 4)
