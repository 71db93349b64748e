// The bridge script of the design views. It runs in the application's own script world, which the
// page's scripts cannot reach: it names page objects by numbers, answers the interface's calls in
// one script each, keeps the view's own undo history and reports load, change and selection to the
// program through the web channel. The program compiles it in as a resource (":/orvik/design_bridge.js").
/* jshint esversion: 11, browser: true, undef: true, unused: true, noempty: true */
/* globals QWebChannel, qt */
(function () {
  'use strict';
  if (window.__orvik) { window.__orvik.pageLoaded(); return; }
  const B = {};
  window.__orvik = B;

  // ---- Handles: a number per hand-out, never reused within the page.
  const objs = new Map();
  let nextId = 1;
  function reg(o) { const id = nextId++; objs.set(id, o); return id; }
  function elRef(e) { return e ? { $el: reg(e) } : null; }
  function getObj(id) {
    const o = objs.get(id);
    if (o === undefined) throw new Error('The handle is not known in this page');
    return o;
  }
  function getEl(id) {
    const e = getObj(id);
    if (!(e instanceof Element)) throw new Error('The handle is no element');
    if (!e.isConnected || e.ownerDocument !== document) throw new Error('The element left the page');
    return e;
  }

  // ---- Notices to the program.
  let host = null, readySent = false, loaded = false;
  function notify(kind) { if (host) host.notify(kind); }
  function sendReady() {
    if (host && loaded && !readySent) { readySent = true; host.notify('ready'); }
  }
  try {
    new QWebChannel(qt.webChannelTransport, function (ch) {
      host = ch.objects.orvikHost;
      sendReady();
    });
  } catch (e) { /* no channel: calls still work */ }

  // ---- Undo history of our own: the engine's ignores changes made by scripts.
  let observer = null, pending = [], undoStack = [], redoStack = [], unitDepth = 0, callDepth = 0;
  let applying = false, changes = 0, commitTimer = 0;
  const observeOptions = { subtree: true, childList: true, attributes: true, attributeOldValue: true,
                           characterData: true, characterDataOldValue: true };
  function copyRecord(r) {
    return { type: r.type, target: r.target, added: Array.from(r.addedNodes), removed: Array.from(r.removedNodes),
             prev: r.previousSibling, next: r.nextSibling, name: r.attributeName, ns: r.attributeNamespace,
             old: r.oldValue };
  }
  function collect() {
    if (observer) for (const r of observer.takeRecords()) pending.push(copyRecord(r));
  }
  function commit() {
    if (commitTimer) { clearTimeout(commitTimer); commitTimer = 0; }
    collect();
    if (!pending.length) return;
    const step = pending; pending = [];
    undoStack.push(step); redoStack = []; changes++;
    notify('changed');
  }
  function onMutations(recs) {
    if (applying) return;
    for (const r of recs) pending.push(copyRecord(r));
    if (!unitDepth && !callDepth && !commitTimer) commitTimer = setTimeout(commit, 0);
  }
  // Undoes one step; the records the undo makes form the step that redoes it.
  function revert(step) {
    applying = true;
    try {
      for (let i = step.length - 1; i >= 0; i--) {
        const r = step[i];
        if (r.type === 'attributes') {
          if (r.old === null) r.target.removeAttributeNS(r.ns, r.name);
          else r.target.setAttributeNS(r.ns, r.name, r.old);
        } else if (r.type === 'characterData') {
          r.target.data = r.old;
        } else {
          for (const n of r.added) if (n.parentNode === r.target) r.target.removeChild(n);
          let before = r.next && r.next.parentNode === r.target ? r.next
                     : (r.prev && r.prev.parentNode === r.target ? r.prev.nextSibling : null);
          for (const n of r.removed) r.target.insertBefore(n, before);
        }
      }
    } finally {
      const inverse = observer ? observer.takeRecords().map(copyRecord) : [];
      applying = false;
      return inverse;
    }
  }
  function undo() {
    commit();
    const step = undoStack.pop();
    if (!step) return false;
    redoStack.push(revert(step)); changes++;
    notify('changed');
    return true;
  }
  function redo() {
    commit();
    const step = redoStack.pop();
    if (!step) return false;
    undoStack.push(revert(step)); changes++;
    notify('changed');
    return true;
  }
  function startObserver() {
    if (!observer) observer = new MutationObserver(onMutations);
    observer.disconnect();
    observer.observe(document, observeOptions);
  }

  // ---- Listeners (document.open drops them: attached again after every load).
  function onInput() { if (!unitDepth) commit(); }
  function onBeforeInput(e) {
    if (e.inputType === 'historyUndo') { e.preventDefault(); undo(); }
    else if (e.inputType === 'historyRedo') { e.preventDefault(); redo(); }
  }
  function onSelection() { notify('selection'); }
  function attach() {
    document.removeEventListener('input', onInput, true);
    document.removeEventListener('beforeinput', onBeforeInput, true);
    document.removeEventListener('selectionchange', onSelection, true);
    document.addEventListener('input', onInput, true);
    document.addEventListener('beforeinput', onBeforeInput, true);
    document.addEventListener('selectionchange', onSelection, true);
  }

  // After a load: empty history, listeners and observer on the new document, ready reported.
  B.pageLoaded = function () {
    objs.clear();
    pending = []; undoStack = []; redoStack = []; unitDepth = 0; changes = 0;
    attach();
    startObserver();
    loaded = true; readySent = false;
    sendReady();
  };
  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', function () { B.pageLoaded(); }, { once: true });
  else
    B.pageLoaded();

  // ---- Selection helpers.
  const controlTags = new Set(['IMG', 'INPUT', 'SELECT', 'TEXTAREA', 'BUTTON', 'OBJECT', 'EMBED']);
  function selRange() {
    const s = document.getSelection();
    return s && s.rangeCount ? s.getRangeAt(0) : null;
  }
  function controlOf(r) {
    if (!r || r.collapsed || r.startContainer !== r.endContainer || r.endOffset - r.startOffset !== 1) return null;
    const n = r.startContainer.childNodes[r.startOffset];
    return n && n.nodeType === 1 && controlTags.has(n.tagName.toUpperCase()) ? n : null;
  }
  function selType() {
    const r = selRange();
    if (!r || r.collapsed) return 'None';
    return controlOf(r) ? 'Control' : 'Text';
  }
  function elementOf(n) { return n && n.nodeType !== 1 ? n.parentElement : n; }
  // The element that holds the range; a range around exactly one element gives that element.
  function rangeParent(r) {
    if (r.startContainer === r.endContainer && r.endOffset - r.startOffset === 1) {
      const n = r.startContainer.childNodes[r.startOffset];
      if (n && n.nodeType === 1) return n;
    }
    return elementOf(r.commonAncestorContainer);
  }
  // The range's text as shown (cells apart, line breaks kept), through the selection.
  function renderedText(r) {
    const s = document.getSelection();
    const saved = [];
    for (let i = 0; i < s.rangeCount; i++) saved.push(s.getRangeAt(i).cloneRange());
    s.removeAllRanges(); s.addRange(r.cloneRange());
    const t = s.toString();
    s.removeAllRanges();
    for (const x of saved) s.addRange(x);
    return t;
  }
  function rangeHtml(r) {
    const d = document.createElement('div');
    d.appendChild(r.cloneContents());
    return d.innerHTML;
  }
  function caretPos() {
    if (document.designMode !== 'on') return [0, 0];
    const r = selRange();
    if (!r) return [0, 0];
    const c = r.cloneRange(); c.collapse(true);
    let rect = null;
    const rects = c.getClientRects();
    if (rects.length) rect = rects[0];
    if (!rect || (rect.width === 0 && rect.height === 0 && rect.left === 0 && rect.top === 0)) {
      const b = c.getBoundingClientRect();
      rect = b && (b.height || b.left || b.top) ? b : null;
    }
    if (!rect) {
      const e = elementOf(c.startContainer);
      if (!e) return [0, 0];
      const er = e.getBoundingClientRect();
      return [Math.floor(er.left), Math.floor(er.top + er.height / 2)];
    }
    return [Math.floor(rect.left), Math.floor(rect.top + rect.height / 2)];
  }
  function selectedElement() {
    const active = document.activeElement;
    const at = active ? active.tagName.toUpperCase() : '';
    if (at === 'FRAME' || at === 'FRAMESET') return active;
    const r = selRange();
    const t = selType();
    let e = null;
    if (t === 'Control') e = controlOf(r);
    else if (t === 'Text') e = rangeParent(r);
    else {
      const p = r ? caretPos() : [0, 0];
      e = document.elementFromPoint(p[0] - 1, p[1]);
      if (e) {
        const tag = e.tagName.toUpperCase();
        if (tag !== 'FONT' && tag !== 'A') e = document.elementFromPoint(p[0], p[1]);
      }
    }
    return e || document.body;
  }
  function sourceIndex(e) {
    const all = document.getElementsByTagName('*');
    for (let i = 0; i < all.length; i++) if (all[i] === e) return i;
    return -1;
  }
  function pasteHtml(r, html) {
    r.deleteContents();
    const frag = r.createContextualFragment(html);
    const last = frag.lastChild;
    r.insertNode(frag);
    if (last) {
      const s = document.getSelection();
      const c = document.createRange();
      c.setStartAfter(last); c.collapse(true);
      s.removeAllRanges(); s.addRange(c);
    }
  }
  function isUndoName(n) { return /^undo$/i.test(n); }
  // The engine throws for a command it does not know or cannot answer here; the caller's answer is
  // then the plain one (not supported, off, no value), which is what the interface reports.
  function askEngine(query, otherwise) {
    try { return query(); } catch (e) { return otherwise; }
  }
  function isRedoName(n) { return /^redo$/i.test(n); }
  let glyphSheet = null;

  // ---- Element members.
  function cellOf(e) {
    if (!(e instanceof HTMLTableCellElement)) throw new Error('The element is no table cell');
    return e;
  }
  function rowOf(e) {
    if (!(e instanceof HTMLTableRowElement)) throw new Error('The element is no table row');
    return e;
  }
  function tableOf(e) {
    if (!(e instanceof HTMLTableElement)) throw new Error('The element is no table');
    return e;
  }
  function elMember(a) {
    const e = getEl(a.id);
    const has = Object.prototype.hasOwnProperty.call(a, 'v');
    switch (a.m) {
      case 'tagName': return e.tagName.toUpperCase();
      case 'className': if (has) { e.className = a.v; return null; } return e.className;
      case 'parentElement': return elRef(e.parentElement);
      case 'sourceIndex': return sourceIndex(e);
      case 'children': return Array.from(e.children).map(elRef);
      case 'innerText': if (has) { e.innerText = a.v; return null; } return e.innerText;
      case 'innerHTML': if (has) { e.innerHTML = a.v; return null; } return e.innerHTML;
      case 'outerHTML':
        if (has) {
          if (a.v === '') e.remove(); else e.outerHTML = a.v;
          return null;
        }
        return e.outerHTML;
      case 'contentEditable': return e.contentEditable;
      case 'getAttribute': return e.getAttribute(a.name);
      case 'attributeNames': return e.getAttributeNames();
      case 'setAttribute': e.setAttribute(a.name, a.v); return null;
      case 'removeAttribute': e.removeAttribute(a.name); return null;
      case 'focus': e.focus(); return null;
      case 'checked': if (has) { e.checked = !!a.v; return null; } return !!e.checked;
      case 'rows': return Array.from(tableOf(e).rows).map(elRef);
      case 'deleteRow': tableOf(e).deleteRow(a.i); return null;
      case 'tableSpans': return Array.from(tableOf(e).rows).map(r => Array.from(r.cells).map(c => c.colSpan));
      case 'rowIndex': return rowOf(e).rowIndex;
      case 'cells': return Array.from(rowOf(e).cells).map(elRef);
      case 'insertCell': return elRef(rowOf(e).insertCell(a.i));
      case 'deleteCell': rowOf(e).deleteCell(a.i); return null;
      case 'cellIndex': return cellOf(e).cellIndex;
      case 'colSpan': if (has) { cellOf(e).colSpan = a.v; return null; } return cellOf(e).colSpan;
      case 'width':
        cellOf(e);
        if (a.set) {
          if (a.v === null || a.v === '') e.removeAttribute('width'); else e.setAttribute('width', a.v);
          return null;
        }
        { const w = e.getAttribute('width'); return w === null || w === '' ? null : w; }
    }
    throw new Error('Unknown member ' + a.m);
  }
  function rangeMember(a) {
    const o = getObj(a.id);
    if (!(o instanceof Range)) throw new Error('The handle is no text range');
    const has = Object.prototype.hasOwnProperty.call(a, 'v');
    switch (a.m) {
      case 'htmlText': return rangeHtml(o);
      case 'text':
        if (has) {
          o.deleteContents();
          const t = document.createTextNode(a.v);
          o.insertNode(t);
          o.setStartBefore(t); o.setEndAfter(t);
          return null;
        }
        return renderedText(o);
      case 'parentElement': return elRef(rangeParent(o));
      case 'moveToElementText': o.selectNodeContents(getEl(a.el)); return null;
      case 'moveStart': {
        let n = a.n, moved = 0;
        const s = document.getSelection();
        s.removeAllRanges(); s.addRange(o.cloneRange());
        s.collapseToStart();
        const end = [o.endContainer, o.endOffset];
        while (n !== 0) {
          const before = selRange().cloneRange();
          s.modify('move', n < 0 ? 'backward' : 'forward', 'character');
          const after = selRange();
          if (after.startContainer === before.startContainer && after.startOffset === before.startOffset) break;
          const step = n < 0 ? -1 : 1;
          n -= step; moved += step;
        }
        const st = selRange();
        o.setStart(st.startContainer, st.startOffset);
        // The old end may no longer fit its node (the page changed under the move); the range then
        // keeps the end it has.
        try { o.setEnd(end[0], end[1]); } catch (e) { /* kept: the range still ends where it did */ }
        return moved;
      }
      case 'select': {
        const s = document.getSelection();
        s.removeAllRanges(); s.addRange(o.cloneRange());
        return null;
      }
      case 'pasteHTML': pasteHtml(o, a.v); return null;
    }
    throw new Error('Unknown member ' + a.m);
  }

  // ---- Calls.
  const ops = {
    ping: () => true,
    bodyIndex: () => document.body ? sourceIndex(document.body) : -1,
    body: () => elRef(document.body),
    setBodyContent: (a) => { if (document.body) document.body.innerHTML = a.v; return null; },
    layout: () => document.body ? document.body.offsetHeight : 0,
    elementAt: (a) => elRef(document.getElementsByTagName('*')[a.i] || null),
    elementCount: () => document.getElementsByTagName('*').length,
    pageElements: () => {
      const out = [];
      if (!document.body) return out;
      const names = ['href', 'src', 'name', 'http-equiv', 'id', 'class', 'value', '_name'];
      const all = Array.from(document.getElementsByTagName('*'));
      const index = new Map(all.map((e, i) => [e, i]));
      (function walk(p, depth) {
        for (const c of Array.from(p.children)) {
          const a = {};
          for (const n of names) { const v = c.getAttribute(n); if (v) a[n] = v; }
          out.push([c.tagName.toUpperCase(), depth, index.get(c), a]);
          walk(c, depth + 1);
        }
      })(document.body, 1);
      return out;
    },
    styleSheets: () => Array.from(document.styleSheets).map(s => s.href).filter(h => !!h),
    designMode: (a) => {
      if (a.v !== undefined) { document.designMode = a.v; return null; }
      return document.designMode;
    },
    loadText: (a) => {
      // The old page's history goes with it: nothing of the replacement is observed.
      if (observer) observer.disconnect();
      if (commitTimer) { clearTimeout(commitTimer); commitTimer = 0; }
      pending = [];
      document.open();
      document.write(a.html);  // jshint ignore:line
      document.close();
      if (a.design) document.designMode = 'on';
      B.pageLoaded();
      return true;
    },
    documentHtml: () => {
      let s = '';
      if (document.doctype) s = new XMLSerializer().serializeToString(document.doctype) + '\r\n';
      if (document.documentElement) s += document.documentElement.outerHTML;
      return s;
    },
    selectedElement: () => elRef(selectedElement()),
    caretPos: () => caretPos(),
    selectionType: () => selType(),
    selectedText: () => selType() === 'Text' ? document.getSelection().toString() : '',
    selectionRange: () => {
      let r = selRange();
      if (!r) { r = document.createRange(); if (document.body) { r.selectNodeContents(document.body); r.collapse(true); } }
      return { $range: reg(r.cloneRange()) };
    },
    selectionEmpty: () => {
      const s = document.getSelection();
      if (s && s.rangeCount) s.collapseToStart();
      return null;
    },
    selectionClear: () => { document.execCommand('delete', false); return null; },
    selectElementText: (a) => {
      const e = getEl(a.el);
      const r = document.createRange();
      r.selectNodeContents(e);
      const s = document.getSelection();
      s.removeAllRanges(); s.addRange(r);
      e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      return null;
    },
    getElementById: (a) => elRef(document.getElementById(a.v)),
    findElement: (a) => {
      const tag = (a.tag || '').toUpperCase(), cls = a.cls;
      function match(e) {
        if (cls !== undefined) {
          if ((e.className || '').toString().toUpperCase() !== cls.toUpperCase()) return false;
          return !tag || e.tagName.toUpperCase() === tag;
        }
        return e.tagName.toUpperCase() === tag;
      }
      function search(p) {
        for (const c of Array.from(p.children)) {
          try {
            if (match(c)) return c;
            const f = search(c);
            if (f) return f;
          } catch (e) {
            // A child the page will not let us read (a foreign element) is passed over with its subtree.
            continue;
          }
        }
        return null;
      }
      return elRef(search(getEl(a.parent)));
    },
    insertHtml: (a) => {
      const s = document.getSelection();
      let r = selRange();
      if (!r) {
        if (!document.body) return null;
        r = document.createRange(); r.selectNodeContents(document.body); r.collapse(false);
      }
      const control = controlOf(r);
      if (control) {
        // The control becomes a text selection around it.
        r = document.createRange(); r.selectNode(control);
        s.removeAllRanges(); s.addRange(r);
      }
      const html = a.replace ? a.before + a.after : a.before + rangeHtml(r) + a.after;
      pasteHtml(r, html);
      return null;
    },
    beginUnit: () => { if (!unitDepth) commit(); unitDepth++; return null; },
    endUnit: () => { if (unitDepth > 0) unitDepth--; return null; },
    editState: () => ({ range: selType() !== 'None', design: document.designMode === 'on' }),
    queryCommands: (a) => a.names.map((n) => ops.queryCommand({ name: n }).state),
    queryCommand: (a) => {
      if (isUndoName(a.name)) return { supported: true, enabled: (commit(), undoStack.length > 0), state: false };
      if (isRedoName(a.name)) return { supported: true, enabled: (commit(), redoStack.length > 0), state: false };
      const supported = askEngine(() => document.queryCommandSupported(a.name), false);
      const enabled = supported && askEngine(() => document.queryCommandEnabled(a.name), false);
      const state = supported && askEngine(() => document.queryCommandState(a.name), false);
      return { supported: supported, enabled: enabled, state: state };
    },
    execCommand: (a) => {
      if (a.ifEnabled && !ops.queryCommand(a).enabled) return false;
      if (isUndoName(a.name)) return undo();
      if (isRedoName(a.name)) return redo();
      return a.value === undefined ? document.execCommand(a.name, !!a.ui) : document.execCommand(a.name, !!a.ui, a.value);
    },
    blockFormat: () => askEngine(() => document.queryCommandValue('formatBlock'), ''),
    glyphs: (a) => {
      const sheets = Array.from(document.adoptedStyleSheets || []).filter(s => s !== glyphSheet);
      if (a.css === null) { glyphSheet = null; document.adoptedStyleSheets = sheets; return null; }
      if (!glyphSheet) glyphSheet = new CSSStyleSheet();
      let text = '';
      for (const rule of Array.from(glyphSheet.cssRules)) text += rule.cssText + '\n';
      glyphSheet.replaceSync(text + a.css);
      document.adoptedStyleSheets = sheets.concat([glyphSheet]);
      return null;
    },
    glyphRules: () => {
      if (!glyphSheet || !document.adoptedStyleSheets.includes(glyphSheet)) return [];
      return Array.from(glyphSheet.cssRules).map(r => r.cssText);
    },
    history: () => { commit(); return { canUndo: undoStack.length > 0, canRedo: redoStack.length > 0, changes: changes }; },
    el: (a) => elMember(a),
    range: (a) => rangeMember(a),
    same: (a) => getObj(a.id) === getObj(a.other),
    release: (a) => { objs.delete(a.id); return null; },
  };

  B.call = function (op, args) {
    const unrecorded = !!(args && args.$unrecorded);
    const f = ops[op];
    if (!f) return JSON.stringify({ err: 'Unknown operation ' + op });
    callDepth++;
    // An unrecorded call's changes are dropped from the history (a marker set and taken away).
    let keep = -1;
    if (unrecorded) { collect(); keep = pending.length; }
    try {
      const v = f(args || {});
      return JSON.stringify({ ok: v === undefined ? null : v });
    } catch (e) {
      return JSON.stringify({ err: String(e && e.message || e) });
    } finally {
      callDepth--;
      if (keep >= 0) { collect(); pending.length = keep; }
      // A program call is one undo step, unless a unit is open.
      if (!unitDepth) commit();
    }
  };
})();
