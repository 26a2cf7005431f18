// Workaround(emscripten 3.1.6): its JavaScript optimiser fails on `?.` and `??` and turns a
// destructuring `for … of` into broken code, so none of them is used here; written with one of
// them, `cmake --build --preset web` fails in terser or acorn-optimizer.js.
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
      const bar = document.createElement('div');
      bar.className = 'caption';
      const icon = document.createElement('img');
      icon.className = 'icon';
      icon.alt = '';
      const small = icons.find((i) => i.size === 16);
      const large = icons.find((i) => i.size === 32);
      if (small) icon.src = small.url;
      if (small && large) icon.srcset = `${small.url} 1x, ${large.url} 2x`;
      const title = document.createElement('span');
      title.className = 'title';
      title.textContent = caption;
      // Not a control of the form: the keyboard reaches it no more than a title bar's buttons.
      const close = document.createElement('button');
      close.className = 'close';
      close.tabIndex = -1;
      close.title = 'Close';
      close.setAttribute('aria-label', 'Close');
      close.textContent = '\u2715';
      bar.append(icon, title, close);
      const client = document.createElement('div');
      client.className = 'client';
      client.style.width = width + 'px';
      client.style.height = height + 'px';
      client.style.background = cssColor(color);
      frame.append(bar, client);
      document.getElementById('desktop').append(frame);
      document.title = caption;
      const id = adopt(frame);
      close.addEventListener('click', () => report(id));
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

    createPaintBox(window, left, top, width, height) {
      const canvas = document.createElement('canvas');
      canvas.className = 'control';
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
      const first = frame.querySelector('button.control');
      if (first) first.focus();
    },

    remove(element) {
      const found = elements.get(element);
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
