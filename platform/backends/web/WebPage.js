// Workaround(emscripten 3.1.6): its JavaScript optimiser fails on `?.`, `??` and object spread,
// turns a destructuring `for … of` into broken code, and drops some destructuring declarations
// (`const {a, b} = parts`), so none of them is used here; written with one of them,
// `cmake --build --preset web` fails in terser or acorn-optimizer.js, or the page stops on
// "name is not defined".
//
// The page's side of the web backend: the elements that stand for windows, buttons and paint
// areas, the queue of what the user and the timer did, which the program's event loop waits on,
// the timer's wake-up, and the error box. The program's main is started from here once the
// module is ready, and its exit code shown when it returns.

var FourbarsPage = (() => {
  // What the page reports that is no element's: the timer source's wake-up. Elements count from 1.
  const kTimerWakeUp = 0;
  const elements = new Map();
  let lastElement = 0;
  const icons = [];

  // Reports wait here for the event loop, which takes them one at a time.
  const reports = [];
  let waiter = null;
  function report(code) {
    if (waiter) {
      const wake = waiter;
      waiter = null;
      wake(code);
    } else {
      reports.push(code);
    }
  }

  function adopt(element) {
    elements.set(++lastElement, element);
    return lastElement;
  }

  function place(element, left, top, width, height) {
    Object.assign(element.style, {
      left: left + 'px',
      top: top + 'px',
      width: width + 'px',
      height: height + 'px',
    });
  }

  function cssColor(color) {
    return `rgb(${color & 0xff}, ${(color >> 8) & 0xff}, ${(color >> 16) & 0xff})`;
  }

  // The timer's wake-up. setTimeout takes whole milliseconds and cuts a fraction off, so the
  // delay is rounded up; and it is armed from a task of its own, a message, because a timer
  // armed from inside a timer's callback several times over waits at least 4 ms (the browser's
  // minimum for nested timers), which would make every tick late.
  //
  // Workaround(Firefox ESR 153): its timer thread fires a long timeout late, the more the longer
  // its delay, up to about an eighth of it (a 1000 ms pause 3-111 ms late, a 30 ms tick at most
  // 0.3 ms), so a deadline more than kDirectWait away is approached in stages, each half of what
  // is left, and then reached with one timeout for the rest. Other engines fire either on time.
  // To see it, make kDirectWait Infinity and run bench/web/engines.mjs --engines firefox.
  const kDirectWait = 120;
  const wakeUp = {deadline: null, timeout: null, armPending: false, channel: new MessageChannel()};
  function armWakeUp() {
    if (!wakeUp.armPending) {
      wakeUp.armPending = true;
      wakeUp.channel.port2.postMessage(null);
    }
  }
  wakeUp.channel.port1.onmessage = () => {
    wakeUp.armPending = false;
    clearTimeout(wakeUp.timeout);
    wakeUp.timeout = null;
    if (wakeUp.deadline === null) return;
    const left = wakeUp.deadline - performance.now();
    if (left > kDirectWait) {
      wakeUp.timeout = setTimeout(() => {
        wakeUp.timeout = null;
        armWakeUp();
      }, Math.floor(left / 2));
      return;
    }
    // Less than a nanosecond over a whole millisecond is the rounding of the two doubles.
    const delay = Math.max(0, Math.ceil(left - 1e-6));
    wakeUp.timeout = setTimeout(() => {
      wakeUp.timeout = null;
      report(kTimerWakeUp);
    }, delay);
  };

  function endMessage(text) {
    const message = document.getElementById('ended');
    message.textContent = text;
    message.hidden = false;
    // The page starts the program again, as a desktop starts it again from its menu.
    const again = document.createElement('button');
    again.id = 'again';
    again.type = 'button';
    again.textContent = 'Start Fourbars again';
    again.addEventListener('click', () => location.reload());
    message.after(again);
    again.focus({preventScroll: true});
  }

  // The windows' frames behave as a desktop's: the caption moves the window (mouse, pen or
  // touch), the edges and corners size it, the caption buttons and the window menu minimise it to
  // its entry in the task bar, maximise it to the page's view and restore it. A window keeps its
  // client area's place and its controls theirs: sizing shows more or less of it, and minimising
  // only hides it, so the program draws on and a restored window shows the current picture.
  // Nothing moves a window but the visitor.
  const kMinimumClientWidth = 160;
  // How much of the caption's draggable part a move keeps in the view, so that it can always be
  // dragged back.
  const kCaptionKept = 40;

  function iconImage() {
    const image = document.createElement('img');
    image.className = 'icon';
    image.alt = '';
    const small = icons.find((i) => i.size === 16);
    const large = icons.find((i) => i.size === 32);
    if (small) image.src = small.url;
    if (small && large) image.srcset = `${small.url} 1x, ${large.url} 2x`;
    return image;
  }

  function captionButton(name, label, glyph) {
    const button = document.createElement('button');
    button.className = name;
    button.tabIndex = -1;
    button.title = label;
    button.setAttribute('aria-label', label);
    button.textContent = glyph;
    return button;
  }

  // The part of the page in view, in the page's coordinates, above the task bar.
  function view() {
    const root = document.documentElement;
    const taskBar = document.getElementById('taskbar').offsetHeight;
    return {left: window.scrollX, top: window.scrollY, width: root.clientWidth,
            height: root.clientHeight - taskBar};
  }

  function clamp(value, low, high) {
    return Math.max(low, Math.min(high, value));
  }

  // The window menu: Restore, Move, Size, Minimise, Maximise, Close. Move and Size take the arrow
  // keys (8 px a press, 1 px with Ctrl), Enter keeps what they did, Escape takes it back.
  let openMenu = null;

  function manage(frame, placement, parts, close) {
    const bar = parts.bar;
    const client = parts.client;
    const menuButton = parts.menuButton;
    const minimise = parts.minimise;
    const maximise = parts.maximise;
    const state = Object.assign({maximised: false, minimised: false}, placement);
    let lastFocus = null;

    const entry = document.createElement('button');
    entry.className = 'entry';
    entry.tabIndex = -1;
    entry.append(iconImage(), document.createTextNode(frame.getAttribute('aria-label')));
    document.getElementById('taskbar').append(entry);
    frame.taskEntry = entry;

    function apply() {
      frame.classList.toggle('maximised', state.maximised);
      frame.classList.toggle('minimised', state.minimised);
      frame.style.left = state.left + 'px';
      frame.style.top = state.top + 'px';
      client.style.width = state.maximised ? '' : state.width + 'px';
      client.style.height = state.maximised ? '' : state.height + 'px';
      const label = state.maximised ? 'Restore' : 'Maximise';
      maximise.title = label;
      maximise.setAttribute('aria-label', label);
      maximise.textContent = state.maximised ? '\u2750' : '\u25a1';
      entry.setAttribute('aria-pressed', String(!state.minimised));
    }

    // The control that had the focus gets it back when the window comes back.
    frame.addEventListener('focusin', (event) => {
      if (client.contains(event.target)) lastFocus = event.target;
    });
    function refocus() {
      if (lastFocus && lastFocus.isConnected) lastFocus.focus({preventScroll: true});
    }

    function setMinimised(minimised) {
      const hadFocus = frame.contains(document.activeElement);
      state.minimised = minimised;
      apply();
      // The task bar's entry is in the keyboard's reach while the window is away.
      entry.tabIndex = minimised ? 0 : -1;
      if (minimised && hadFocus) entry.focus({preventScroll: true});
      if (!minimised) refocus();
    }
    function setMaximised(maximised) {
      state.maximised = maximised;
      apply();
      refocus();
    }

    // A press on the frame's parts leaves the focus where it is, as a desktop's title bar does.
    frame.addEventListener('mousedown', (event) => {
      if (!client.contains(event.target)) event.preventDefault();
    });
    minimise.addEventListener('click', () => setMinimised(true));
    maximise.addEventListener('click', () => setMaximised(!state.maximised));
    entry.addEventListener('click', () => setMinimised(!state.minimised));
    bar.addEventListener('dblclick', (event) => {
      if (event.target.closest('button, .window-menu')) return;
      setMaximised(!state.maximised);
    });

    // A drag from `pointerdown`: each move hands `drag` the pointer's way from where it went down,
    // and the placement at the start.
    function follow(target, event, drag) {
      if (event.button !== 0) return;
      event.preventDefault();
      const start = Object.assign({x: event.clientX, y: event.clientY}, state);
      target.setPointerCapture(event.pointerId);
      const move = (moved) => {
        if (moved.pointerId !== event.pointerId) return;
        drag(moved.clientX - start.x, moved.clientY - start.y, start);
        apply();
      };
      const end = (ended) => {
        if (ended.pointerId !== event.pointerId) return;
        target.removeEventListener('pointermove', move);
        target.removeEventListener('pointerup', end);
        target.removeEventListener('pointercancel', end);
        target.removeEventListener('lostpointercapture', end);
      };
      target.addEventListener('pointermove', move);
      target.addEventListener('pointerup', end);
      target.addEventListener('pointercancel', end);
      target.addEventListener('lostpointercapture', end);
    }

    // Keeps enough of the caption's draggable part in the view to drag the window back, and its
    // top within the page.
    function keepCaption(left, top) {
      const seen = view();
      const grip = bar.querySelector('.title');
      const gripLeft = grip.offsetLeft + frame.clientLeft;
      const gripRight = gripLeft + grip.offsetWidth;
      return {
        left: clamp(left, seen.left + kCaptionKept - gripRight,
                    seen.left + seen.width - kCaptionKept - gripLeft),
        top: clamp(top, Math.max(0, seen.top),
                   Math.max(0, seen.top + seen.height - bar.offsetHeight)),
      };
    }

    function moveBy(dx, dy, start) {
      Object.assign(state, keepCaption(start.left + dx, start.top + dy));
    }
    // A maximised window dragged by its caption comes back to its size under the pointer, which
    // holds the caption where it has it, in proportion, as a desktop does.
    function moveOrRestoreBy(dx, dy, start) {
      if (state.maximised) {
        if (Math.abs(dx) + Math.abs(dy) < 4) return;
        const seen = view();
        const share = start.x / seen.width;
        state.maximised = false;
        apply();
        start.left = Math.round(seen.left + start.x - share * frame.offsetWidth);
        start.top = seen.top;
      }
      moveBy(dx, dy, start);
    }
    bar.addEventListener('pointerdown', (event) => {
      if (event.target.closest('button, .window-menu')) return;
      follow(bar, event, moveOrRestoreBy);
    });

    // The frame's edges: the client area grows or shrinks on the dragged sides; the controls keep
    // their places in it.
    function sizeBy(edge, dx, dy, start) {
      if (edge.includes('e')) state.width = Math.max(kMinimumClientWidth, start.width + dx);
      if (edge.includes('s')) state.height = Math.max(0, start.height + dy);
      if (edge.includes('w')) {
        state.width = Math.max(kMinimumClientWidth, start.width - dx);
        state.left = start.left + start.width - state.width;
      }
      if (edge.includes('n')) {
        const top = Math.max(0, Math.min(start.top + dy, start.top + start.height));
        state.height = start.height - (top - start.top);
        state.top = top;
      }
    }
    for (const handle of frame.querySelectorAll('.edge')) {
      handle.addEventListener('pointerdown', (event) => {
        follow(handle, event, (dx, dy, start) => sizeBy(handle.dataset.edge, dx, dy, start));
      });
    }

    // The window menu, from the icon or Alt+Space (Alt+-, as a window inside another has it,
    // where the browser keeps Alt+Space).
    function showMenu() {
      if (openMenu) openMenu.dismiss();
      const returnFocus = document.activeElement;
      const menu = document.createElement('div');
      menu.className = 'window-menu';
      menu.setAttribute('role', 'menu');
      menu.setAttribute('aria-label', 'Window menu');
      let keyMode = null;
      let before = null;
      let dismissed = false;
      // Removing the menu takes the focus from it, which calls this again.
      const dismiss = (refocusAfter = true) => {
        if (dismissed) return;
        dismissed = true;
        menu.remove();
        menuButton.setAttribute('aria-expanded', 'false');
        openMenu = null;
        if (refocusAfter && returnFocus && returnFocus.isConnected) {
          returnFocus.focus({preventScroll: true});
        }
      };
      const items = [
        ['Restore', state.maximised || state.minimised,
         () => (state.minimised ? setMinimised(false) : setMaximised(false))],
        ['Move', !state.maximised, () => startKeys('move')],
        ['Size', !state.maximised, () => startKeys('size')],
        ['Minimise', !state.minimised, () => setMinimised(true)],
        ['Maximise', !state.maximised, () => setMaximised(true)],
        ['Close', true, close],
      ].map((choice) => {
        const label = choice[0];
        const enabled = choice[1];
        const action = choice[2];
        const item = document.createElement('div');
        item.setAttribute('role', 'menuitem');
        item.tabIndex = -1;
        item.textContent = label;
        if (!enabled) item.setAttribute('aria-disabled', 'true');
        item.addEventListener('mousedown', (event) => event.preventDefault());
        item.addEventListener('click', () => {
          if (!enabled) return;
          if (label !== 'Move' && label !== 'Size') dismiss();
          action();
        });
        menu.append(item);
        return item;
      });
      const enabledItems = items.filter((item) => !item.hasAttribute('aria-disabled'));
      // The menu gives way to a line that says what the keys do, and keeps the focus for them.
      function startKeys(mode) {
        keyMode = mode;
        before = Object.assign({}, state);
        const hint = document.createElement('div');
        hint.className = 'keys-hint';
        hint.textContent = `Arrow keys ${mode === 'move' ? 'move' : 'size'} the window; Enter ` +
                           'keeps it, Escape takes it back';
        menu.append(hint);
        menu.tabIndex = -1;
        menu.focus({preventScroll: true});
        menu.classList.add('keys');
      }
      menu.addEventListener('keydown', (event) => {
        event.preventDefault();
        if (keyMode) {
          const step = event.ctrlKey ? 1 : 8;
          const ways = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step],
                        ArrowDown: [0, step]};
          if (ways[event.key]) {
            const [dx, dy] = ways[event.key];
            const start = Object.assign({}, state);
            if (keyMode === 'move') moveBy(dx, dy, start);
            else sizeBy(dx ? 'e' : 's', dx, dy, start);
            apply();
          } else if (event.key === 'Enter' || event.key === 'Escape') {
            if (event.key === 'Escape') Object.assign(state, before);
            apply();
            dismiss();
          }
          return;
        }
        const at = enabledItems.indexOf(document.activeElement);
        if (event.key === 'ArrowDown') enabledItems[(at + 1) % enabledItems.length].focus();
        else if (event.key === 'ArrowUp') {
          enabledItems[(at + enabledItems.length - 1) % enabledItems.length].focus();
        } else if (event.key === 'Escape' || (event.key === 'Tab')) dismiss();
        else if (event.key === 'Enter' || event.key === ' ') document.activeElement.click();
      });
      menu.addEventListener('focusout', (event) => {
        if (!menu.contains(event.relatedTarget)) dismiss(false);
      });
      bar.append(menu);
      menuButton.setAttribute('aria-expanded', 'true');
      openMenu = {menu: menu, dismiss: dismiss};
      enabledItems[0].focus({preventScroll: true});
    }
    menuButton.setAttribute('aria-expanded', 'false');
    menuButton.addEventListener('click', () => (openMenu ? openMenu.dismiss() : showMenu()));
    document.addEventListener('keydown', (event) => {
      // Behind the error box the page takes no input.
      if (!frame.isConnected || state.minimised || !event.altKey ||
          document.querySelector('dialog[open]')) {
        return;
      }
      if (event.code === 'Space' || event.key === '-') {
        event.preventDefault();
        showMenu();
      }
    });
  }

  return {
    // For the windows' title bars; the page's own icons are declared in its head.
    addIcon(size, png) {
      const url = URL.createObjectURL(new Blob([png], {type: 'image/png'}));
      icons.push({size, url});
    },

    createWindow(caption, left, top, width, height, color) {
      const frame = document.createElement('div');
      frame.className = 'window';
      frame.hidden = true;
      frame.style.left = left + 'px';
      frame.style.top = top + 'px';
      // A screen reader finds the form as a region named by its caption.
      frame.setAttribute('role', 'region');
      frame.setAttribute('aria-label', caption);
      const bar = document.createElement('div');
      bar.className = 'caption';
      // The icon opens the window menu, as a desktop's does.
      const menuButton = document.createElement('button');
      menuButton.className = 'menu';
      menuButton.tabIndex = -1;
      menuButton.title = 'Window menu';
      menuButton.setAttribute('aria-label', 'Window menu');
      menuButton.setAttribute('aria-haspopup', 'menu');
      menuButton.setAttribute('aria-keyshortcuts', 'Alt+Space Alt+-');
      menuButton.append(iconImage());
      const title = document.createElement('span');
      title.className = 'title';
      title.textContent = caption;
      // Not controls of the form: the keyboard reaches them through the window menu, as a
      // desktop's title bar buttons, not by Tab.
      const minimise = captionButton('minimise', 'Minimise', '\u2013');
      const maximise = captionButton('maximise', 'Maximise', '\u25a1');
      const close = captionButton('close', 'Close', '\u2715');
      bar.append(menuButton, title, minimise, maximise, close);
      const client = document.createElement('div');
      client.className = 'client';
      client.style.width = width + 'px';
      client.style.height = height + 'px';
      client.style.background = cssColor(color);
      frame.append(bar, client);
      for (const edge of ['n', 's', 'e', 'w', 'ne', 'nw', 'se', 'sw']) {
        const handle = document.createElement('div');
        handle.className = 'edge';
        handle.dataset.edge = edge;
        frame.append(handle);
      }
      document.getElementById('desktop').append(frame);
      document.title = caption;
      const id = adopt(frame);
      close.addEventListener('click', () => report(id));
      manage(frame, {left: left, top: top, width: width, height: height},
             {bar: bar, client: client, menuButton: menuButton, minimise: minimise,
              maximise: maximise},
             () => report(id));
      return id;
    },

    createButton(window, caption, left, top, width, height) {
      const button = document.createElement('button');
      button.className = 'control';
      button.textContent = caption;
      place(button, left, top, width, height);
      const id = adopt(button);
      button.addEventListener('click', () => report(id));
      // Holding Enter presses the button once, as holding Space does.
      button.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && event.repeat) event.preventDefault();
      });
      elements.get(window).querySelector('.client').append(button);
      return id;
    },

    // `name`: what a screen reader calls the picture, the layout's name for what it shows.
    createPaintBox(window, name, left, top, width, height) {
      const canvas = document.createElement('canvas');
      canvas.className = 'control';
      canvas.setAttribute('role', 'img');
      if (name) canvas.setAttribute('aria-label', name);
      canvas.width = width;
      canvas.height = height;
      place(canvas, left, top, width, height);
      elements.get(window).querySelector('.client').append(canvas);
      // Opaque, so that the pixels read back as they were put; desynchronized, so that a frame
      // reaches the screen without a trip through the compositor's own pipeline (Chromium's
      // CPU while animating, see docs/performance.md); an engine that ignores it draws as before.
      const box = {canvas, context: canvas.getContext('2d', {alpha: false, desynchronized: true}),
                   image: null};
      return adopt(box);
    },

    show(window) {
      const frame = elements.get(window);
      frame.hidden = false;
      // The first control that takes the focus has it when the window appears.
      // The first control that takes the focus has it when the window appears; the page is not
      // scrolled to it, since nothing but the visitor moves the view.
      const first = frame.querySelector('button.control');
      if (first) first.focus({preventScroll: true});
    },

    remove(element) {
      const found = elements.get(element);
      if (found.taskEntry) found.taskEntry.remove();
      (found.canvas || found).remove();
      elements.delete(element);
    },

    // Puts the damaged part of the image at `pixels` (bytes R, G, B, A, the canvas's size) on the
    // canvas: one putImageData of the rectangle around all damaged rectangles, which costs less
    // than one for each of a frame's hundred-odd bars. The image holds the whole picture, so what
    // lies between them goes out unchanged. The ImageData is a view of the module's memory, made
    // again only when that memory has been replaced.
    present(paintBox, pixels, rects, count) {
      const box = elements.get(paintBox);
      const {width, height} = box.canvas;
      if (!box.image || box.image.data.buffer !== HEAPU8.buffer || box.pixels !== pixels) {
        box.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                                  width, height);
        box.pixels = pixels;
      }
      let left = width;
      let top = height;
      let right = 0;
      let bottom = 0;
      for (let i = 0, r = rects >> 2; i < count; ++i, r += 4) {
        left = Math.min(left, HEAP32[r]);
        top = Math.min(top, HEAP32[r + 1]);
        right = Math.max(right, HEAP32[r + 2]);
        bottom = Math.max(bottom, HEAP32[r + 3]);
      }
      box.context.putImageData(box.image, 0, 0, left, top, right - left, bottom - top);
    },

    takeEvent() {
      return reports.length > 0 ? reports.shift() : -1;
    },

    nextEvent() {
      return new Promise((resolve) => {
        waiter = resolve;
      });
    },

    // From now on, report a wake-up once performance.now() has reached `deadline` (ms); null
    // cancels. Several calls within one task arm the timer once, for the last deadline.
    wakeAt(deadline) {
      wakeUp.deadline = deadline;
      if (deadline === null) {
        clearTimeout(wakeUp.timeout);
        wakeUp.timeout = null;
      }
      armWakeUp();
    },

    // A modal box with the message; resolves to 1 when the user chose to end the program. The
    // page behind it takes no input while it is open. Escape does not close it: the user says
    // which.
    showError(message) {
      return new Promise((resolve) => {
        const dialog = document.createElement('dialog');
        dialog.className = 'error';
        const form = document.createElement('form');
        form.method = 'dialog';
        const heading = document.createElement('h1');
        heading.textContent = 'Error';
        const text = document.createElement('p');
        text.textContent = message;
        const choices = document.createElement('div');
        choices.className = 'choices';
        [['continue', 'Continue'], ['end', 'End program']].forEach((choice) => {
          const button = document.createElement('button');
          button.value = choice[0];
          button.textContent = choice[1];
          choices.append(button);
        });
        form.append(heading, text, choices);
        dialog.append(form);
        dialog.addEventListener('cancel', (event) => event.preventDefault());
        dialog.addEventListener('close', () => {
          dialog.remove();
          resolve(dialog.returnValue === 'end' ? 1 : 0);
        });
        document.body.append(dialog);
        dialog.showModal();
      });
    },

    start() {
      // main(0, {NULL}): the program reads no command line.
      const argv = _malloc(4);
      HEAP32[argv >> 2] = 0;
      Promise.resolve(Module.ccall('main', 'number', ['number', 'number'], [0, argv],
                                   {async: true}))
          .then((code) => endMessage(`Fourbars has ended with exit code ${code}.`),
                (error) => endMessage(`Fourbars has stopped on an error: ${error}`));
    },
  };
})();

Module.onRuntimeInitialized = () => FourbarsPage.start();
