// Shown in a video's place when its address names nothing that can be played,
// so the student never faces an empty frame.
export default function VideoUnavailable() {
  return (
    <div
      data-testid="video-unavailable"
      role="status"
      style={{
        width: '100%',
        height: '100%',
        display: 'flex',
        'align-items': 'center',
        'justify-content': 'center',
        padding: '12px',
        'box-sizing': 'border-box',
        'text-align': 'center',
        'font-size': '13px',
        color: '#d4d4d8',
        background: '#000',
      }}
    >
      This video can't be shown.
    </div>
  );
}
