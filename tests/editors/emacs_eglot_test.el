;;; emacs_eglot_test.el --- run by run_emacs.sh after the README's two setup lines -*- lexical-binding: t -*-
;; Opens the source with an error as a user would (find-file picks the mode, M-x eglot starts
;; the server the README names), checks that the diagnostic of line 2 appears in flymake with
;; its code and message, fixes the line and checks that it goes. Writes "passed" or the
;; failures to $ZV_REPORT. Batch Emacs runs no idle timers: flymake is started and the change
;; sent directly where an interactive Emacs would do it when idle.
(require 'eglot)
(defvar zv-failures nil)
(defun zv-check (ok what) (unless ok (push what zv-failures)))
(defun zv-diagnostics ()
  (flymake-start nil t)
  (flymake-diagnostics))
(defun zv-wait (pred)
  "Waits up to 20 s for PRED, reading the server's messages meanwhile."
  (let ((n 0))
    (while (and (not (funcall pred)) (< n 200))
      (accept-process-output nil 0.1)
      (setq n (1+ n)))
    (funcall pred)))

(find-file (getenv "ZV_SOURCE"))
(zv-check (eq major-mode 'zvasm-mode) (format "the mode is %s" major-mode))
(call-interactively #'eglot)
(zv-check (zv-wait #'zv-diagnostics) "no diagnostic within 20 s")
(let ((d (car (zv-diagnostics))))
  (when d
    (zv-check (= (length (zv-diagnostics)) 1) "more than one diagnostic")
    (zv-check (= (line-number-at-pos (flymake-diagnostic-beg d)) 2) "the diagnostic is not on line 2")
    (zv-check (eq (flymake-diagnostic-type d) 'eglot-error) (format "type %s" (flymake-diagnostic-type d)))
    (zv-check (string-match-p "\\[90\\]: Byte-Wert zu gross" (flymake-diagnostic-text d))
              (format "text: %s" (flymake-diagnostic-text d)))))
(goto-char (point-min))
(forward-line 1)
(delete-region (line-beginning-position) (line-end-position))
(insert " dc.b 30")
(eglot--signal-textDocument/didChange)
(zv-check (zv-wait (lambda () (null (zv-diagnostics)))) "the diagnostic stays after the fix")
(eglot-shutdown (eglot-current-server))
(with-temp-file (getenv "ZV_REPORT")
  (insert (if zv-failures
              (concat "failed:\n" (mapconcat #'identity (nreverse zv-failures) "\n") "\n")
            "passed\n")))
;;; emacs_eglot_test.el ends here
