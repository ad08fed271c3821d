;; SPDX-License-Identifier: MIT
;; Drives tarv-lsp through Eglot, in a batch Emacs that editors/test/run starts in a copy of
;; the story pair. The README's set-up lines are loaded first, from the file named by
;; TARV_EMACS_SETUP. Each step works as a user would: typing, go to definition, the rename
;; command, completion. Exits 1, naming each failed step, when any fails.
(require 'eglot)
(require 'flymake)
(require 'subr-x)

(defvar tarv-test-failures nil)
(defun tarv-test-check (ok what)
  (unless ok (push what tarv-test-failures)))

(defvar tarv-test-idle-since (float-time)
  "When the last command ended: idle timers count from there.")

(defun tarv-test-command-done ()
  "What the command loop does after each command: Eglot and Flymake hang work on both."
  (run-hooks 'post-command-hook)
  (setq tarv-test-idle-since (float-time)))

(defun tarv-test-run-idle-timers ()
  "A batch Emacs never waits for input, so its idle timers (Eglot sends its changes on one)
never fire by themselves: fire those whose idle time has passed."
  (let ((idle (- (float-time) tarv-test-idle-since)))
    (dolist (timer (copy-sequence timer-idle-list))
      (when (>= idle (float-time (timer--time timer)))
        (timer-event-handler timer)))))

(defun tarv-test-wait (what predicate)
  "Serve the server's messages and the timers until PREDICATE holds, for 15 seconds at most."
  (let ((deadline (+ (float-time) 15)) done)
    (while (and (not (setq done (funcall predicate))) (< (float-time) deadline))
      (accept-process-output nil 0.05)
      (tarv-test-run-idle-timers))
    (tarv-test-check done (concat "timed out waiting for " what))
    done))

(defun tarv-test-goto (text)
  "Put point on the first byte of the first TEXT in the buffer."
  (goto-char (point-min))
  (search-forward text)
  (goto-char (match-beginning 0)))

(defun tarv-test-line-col (pos)
  (save-excursion (goto-char pos) (cons (line-number-at-pos) (current-column))))

(defun tarv-test-misspelt-token ()
  (tarv-test-goto "<trait>")
  (let ((where (tarv-test-line-col (point))))
    (forward-char 1)
    (delete-char 5)
    (insert "triat")
    (tarv-test-command-done)
    (tarv-test-wait "the diagnostic on <triat>"
                    (lambda ()
                      (seq-find (lambda (d)
                                  (and (equal (tarv-test-line-col (flymake-diagnostic-beg d))
                                              where)
                                       (string-search "<triat>" (flymake-diagnostic-text d))))
                                (flymake-diagnostics))))
    (tarv-test-goto "<triat>")
    (forward-char 1)
    (delete-char 5)
    (insert "trait")
    (tarv-test-command-done)
    (tarv-test-wait "the diagnostic to go once the name is right"
                    (lambda ()
                      (not (seq-find (lambda (d) (= (car (tarv-test-line-col
                                                          (flymake-diagnostic-beg d)))
                                                    (car where)))
                                     (flymake-diagnostics)))))))

(defun tarv-test-definition (template)
  (tarv-test-goto "<trait>")
  (forward-char 2)
  (call-interactively #'xref-find-definitions)
  (let ((heading (with-temp-buffer
                   (insert-file-contents "story.grammar")
                   (tarv-test-goto "\n<trait>\n")
                   (1+ (line-number-at-pos)))))
    (tarv-test-check (and buffer-file-name (string-suffix-p "story.grammar" buffer-file-name))
                     "definition: not in story.grammar")
    (tarv-test-check (equal (tarv-test-line-col (point)) (cons heading 0))
                     (format "definition: at %S, not on the heading's line %d"
                             (tarv-test-line-col (point)) heading)))
  (switch-to-buffer template))

(defun tarv-test-rename (grammar)
  (tarv-test-goto "<and_on>")
  (forward-char 1)
  ;; Eglot 1.9's rename command sends no prepareRename; ask it on the same connection.
  (let* ((result (jsonrpc-request (eglot-current-server) :textDocument/prepareRename
                                  (eglot--TextDocumentPositionParams)))
         ;; A range, or a range with the placeholder the editor offers.
         (range (or (plist-get result :range) result))
         (start (plist-get range :start)) (end (plist-get range :end))
         (line (1- (line-number-at-pos))) (col (current-column)))
    (tarv-test-check (and start (= (plist-get start :line) line)
                          (= (plist-get start :character) col)
                          (= (plist-get end :character) (+ col 6))
                          (equal (or (plist-get result :placeholder) "and_on") "and_on"))
                     (format "prepareRename: not the name inside the brackets: %S" result)))
  (eglot-rename "onward")
  (let ((g (with-current-buffer grammar (buffer-string))) (tpl (buffer-string)))
    (dolist (want '("<item><onward></item>" "\n<onward>\n" "\n</onward>\n"
                    "and on, <onward></item>"))
      (tarv-test-check (string-search want g) (concat "rename: story.grammar lacks " want)))
    (tarv-test-check (string-search "went on <onward>." tpl) "rename: story.tpl lacks <onward>")
    (tarv-test-check (not (string-search "and_on" (concat g tpl)))
                     "rename: and_on is left somewhere")))

(defun tarv-test-completion (grammar)
  (tarv-test-wait "the rename's edits of the grammar to reach the server"
                  (lambda () (null (buffer-local-value 'eglot--recent-changes grammar))))
  (goto-char (point-max))
  (search-backward "\n</body>")
  (insert " <")
  (tarv-test-command-done)
  (let* ((capf (eglot-completion-at-point))
         (offered (mapcar (lambda (c) (string-trim c "<" ">"))
                          (all-completions "" (nth 2 capf))))
         (list (with-current-buffer grammar
                 (tarv-test-goto "<tokenlist>")
                 (buffer-substring (point) (search-forward "</tokenlist>")))))
    (with-temp-buffer
      (insert list)
      (goto-char (point-min))
      (while (re-search-forward "<item><\\([^<>]*\\)></item>" nil t)
        (tarv-test-check (member (match-string 1) offered)
                         (concat "completion after \"<\" does not offer " (match-string 1)))))))

(defun tarv-test-detection ()
  "A Tarv file is told by its content; another language's .tpl file is left alone."
  (dolist (case '(("other.tpl" "{* another template language *}\n<div>{$name}</div>\n" nil)
                  ("vue-like.tpl" "<template>\n  <div>{{ name }}</div>\n</template>\n" nil)
                  ("no-extension" "A comment.\n<grammar>\n<head>\n<tarv_version>1" t)))
    (pcase-let ((`(,name ,content ,tarv) case))
      (with-temp-file name (insert content))
      (with-current-buffer (find-file-noselect name)
        (tarv-test-check (eq (eq major-mode 'tarv-mode) tarv)
                         (format "%s: %s, not as expected" name major-mode))
        (kill-buffer)))))

(defun tarv-test-run ()
  (load (getenv "TARV_EMACS_SETUP") nil t)
  (tarv-test-detection)
  (let ((template (find-file "story.tpl")))
    (tarv-test-check (eq major-mode 'tarv-mode) "story.tpl is not in tarv-mode")
    (tarv-test-command-done)
    (when (tarv-test-wait "tarv-lsp to start and manage story.tpl"
                          (lambda () (and (eglot-current-server) eglot--managed-mode)))
      (dolist (step (list #'tarv-test-misspelt-token
                          (lambda () (tarv-test-definition template))
                          (lambda () (tarv-test-rename (get-file-buffer "story.grammar")))
                          (lambda () (tarv-test-completion (get-file-buffer "story.grammar")))))
        (condition-case err
            (with-current-buffer template (switch-to-buffer template) (funcall step))
          (error (tarv-test-check nil (format "%S" err)))))
      (eglot-shutdown (eglot-current-server)))))

(tarv-test-run)
(when tarv-test-failures
  (princ (mapconcat #'identity (reverse tarv-test-failures) "\n") #'external-debugging-output)
  (princ "\n" #'external-debugging-output)
  (kill-emacs 1))
(kill-emacs 0)
